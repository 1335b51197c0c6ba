#pragma once

#include "ui/app_colors.h"
#include "ui/app_icons.h"
#include "ui/cached_layer.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

#include <deque>
#include <memory>

namespace solvane::platform {
class Timer;
}

namespace solvane::ui {

enum class ToastType { success, error, warning, info };

// Shows a floating toast at the bottom of context's window for 2 s. A toast
// that is showing leaves first; toasts asked for in quick succession appear
// one after another, in order.
void showToast(QWidget *context, const QString &message, ToastType type);
void showSuccessToast(QWidget *context, const QString &message);
void showErrorToast(QWidget *context, const QString &message);
void showWarningToast(QWidget *context, const QString &message);
void showInfoToast(QWidget *context, const QString &message);

// Marks area as the part of its window where toasts stand (the content beside
// a sidebar): while it is shown, toasts keep inside it instead of spanning the
// whole window.
void setToastArea(QWidget *area);

// How a toast of one kind looks in the light or dark interface.
struct ToastStyle {
    AppIcon icon;
    QColor fill;
    QColor outline;
    QColor iconColor;
    QColor textColor;
};
ToastStyle toastStyleFor(ToastType type, bool isLight, const AppColors &colors);

// text broken into at most maxLines lines of width; the last one ends in an
// ellipsis when the text goes on.
QStringList elideToLines(const QString &text, const QFont &font, qreal width, int maxLines);

// The toast's body: icon, message, tinted rounded box.
class ToastView : public QWidget {
    Q_OBJECT
public:
    ToastView(const QString &message, ToastType type, QWidget *parent);

    QString message() const { return m_message; }
    ToastType type() const { return m_type; }
    QStringList visibleLines() const { return linesFor(width()); }
    void setProgress(qreal progress); // 0 = gone, 1 = fully shown

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal textWidth(int width) const;
    const QStringList &linesFor(int width) const;

    QString m_message;
    ToastType m_type;
    QFont m_font;
    qreal m_progress = 0;
    CachedLayer m_layer;
    // The message laid out for one width; layout is the costly part of a repaint.
    mutable int m_linesWidth = -1;
    mutable QStringList m_lines;
};

// The queue of toasts of one window.
class ToastMessenger : public QObject {
    Q_OBJECT
public:
    enum class Phase { idle, entering, showing, leaving };

    static constexpr std::chrono::milliseconds kDisplayTime{2000};
    static constexpr int kTransitionMs = 250;

    // The messenger of widget's window, created on first use.
    static ToastMessenger &of(QWidget *widget);

    void show(const QString &message, ToastType type);
    // Lets the toast that is showing leave; the next queued one follows.
    void hideCurrent();

    Phase phase() const { return m_phase; }
    ToastView *current() const { return m_current; }
    int pendingCount() const { return int(m_pending.size()); }

    ~ToastMessenger() override;

Q_SIGNALS:
    void toastShown(const QString &message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Request {
        QString message;
        ToastType type;
    };

    explicit ToastMessenger(QWidget *window);
    void showNext();
    void onTransitionFinished();
    void finishLeaving();
    void placeCurrent();
    // The window's shown toast area, else the whole window, in window coordinates.
    QRect toastArea() const;

    QWidget *m_window;
    std::deque<Request> m_pending;
    QPointer<ToastView> m_current;
    Phase m_phase = Phase::idle;
    QVariantAnimation m_transition;
    std::unique_ptr<platform::Timer> m_displayTimer;
};

} // namespace solvane::ui
