#pragma once

#include <QColor>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>

namespace solvane::ui {

// A modal dialog inside the window: a dimming barrier over the whole window
// with the dialog body centred on it. Pointer and keyboard input stay with the
// dialog until it closes. Closing emits closed(result) once and deletes the route.
class DialogRoute : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool barrierDismissible = true; // a tap outside or Escape closes it without a result
        QColor barrierColor = QColor(0, 0, 0, 0x8A);
        // Bottom sheets sit on the bottom edge, at most this share of the window high.
        enum class Placement { centred, bottom };
        Placement placement = Placement::centred;
        qreal maxHeightFactor = 1.0;
    };

    // Shows body (the route takes it) over the window of context.
    static DialogRoute *open(QWidget *context, QWidget *body, Options options);
    static DialogRoute *open(QWidget *context, QWidget *body) { return open(context, body, Options{}); }

    // The route that holds widget, if any.
    static DialogRoute *enclosing(const QWidget *widget);
    // The topmost open route of a window, if any.
    static DialogRoute *topmost(const QWidget *window);

    QWidget *body() const { return m_body; }
    bool isClosing() const { return m_closing; }

    // Closes the route with result (invalid: no result).
    void close(const QVariant &result = {});

    ~DialogRoute() override;

Q_SIGNALS:
    void closed(const QVariant &result);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    DialogRoute(QWidget *window, QWidget *body, Options options);
    void layoutBody();
    void layoutBottomSheet();

    Options m_options;
    QWidget *m_body;
    QPointer<QWidget> m_previousFocus;
    bool m_closing = false;
    bool m_emitted = false;
};

// Callbacks that close the route holding the captured widget, without a result.
// Back buttons use the first, dialog buttons the second.
std::function<void()> popRouteClosure(QWidget *context);
std::function<void()> popDialogClosure(QWidget *context);

} // namespace solvane::ui
