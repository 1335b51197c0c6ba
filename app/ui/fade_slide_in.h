#pragma once

#include <QPointF>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <memory>

class QGraphicsOpacityEffect;

namespace solvane::platform {
class Timer;
}

namespace solvane::ui {

// The entrance of a page section: after a delay the child fades in while it
// slides up from a tenth of its height below.
class FadeSlideIn : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultDuration{600};

    struct Options {
        std::chrono::milliseconds duration = kDefaultDuration;
        QPointF offset{0, 0.1}; // start offset in fractions of the child's size
    };

    FadeSlideIn(QWidget *child, std::chrono::milliseconds delay, Options options, QWidget *parent = nullptr);
    FadeSlideIn(QWidget *child, std::chrono::milliseconds delay, QWidget *parent = nullptr)
        : FadeSlideIn(child, delay, Options{}, parent)
    {
    }
    ~FadeSlideIn() override;

    bool hasStarted() const { return m_started; }
    bool isFinished() const { return m_started && m_animation.state() == QAbstractAnimation::Stopped; }
    qreal progress() const { return m_progress; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

    // The ease-out curve of the entrance (cubic 0, 0, 0.58, 1).
    static QEasingCurve easeOut();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void start();
    void apply(qreal progress);

    QWidget *m_child;
    Options m_options;
    std::unique_ptr<platform::Timer> m_delay;
    QVariantAnimation m_animation;
    QGraphicsOpacityEffect *m_fade = nullptr;
    bool m_started = false;
    qreal m_progress = 0;
};

} // namespace solvane::ui
