#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace solvane::ui {

// A tappable area around a child: mouse click, or Space / Enter while it has
// the keyboard focus. Without onTap it is disabled and ignores both. With a
// semantic label it is announced to assistive technology as a button, enabled
// exactly when it has onTap.
class PressableArea : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::function<void()> onTap;
        QString semanticLabel;
        qreal borderRadius = 8;
        int minSize = 0;          // minimum width and height; 0 = none
        bool showFeedback = true; // hover and press highlight
    };

    PressableArea(QWidget *child, Options options, QWidget *parent = nullptr);
    explicit PressableArea(QWidget *child, QWidget *parent = nullptr);

    bool isInteractive() const { return bool(m_options.onTap); }
    const Options &options() const { return m_options; }
    void setOnTap(std::function<void()> onTap);
    // A new label for assistive technology (a new language).
    void setSemanticLabel(const QString &label);
    QWidget *child() const { return m_child; }
    bool isPressed() const { return m_pressed; }
    bool isHovered() const { return m_hovered; }

    // Runs onTap as a click would.
    void activate();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

    // Subclasses that draw their own face paint the highlight over it with this.
    void paintFeedback(QPainter &painter);

private:
    void updateInteraction();

    Options m_options;
    QWidget *m_child = nullptr;
    bool m_pressed = false;
    bool m_hovered = false;
    bool m_keyboardFocus = false;
};

} // namespace solvane::ui
