/*
 * Brings a child in with a fade and a slide after a delay. The constructor hides the child and
 * starts a timer, whose timeout runs start(); from then on each animation value passes through
 * apply(), which sets opacity and position. Size queries go to the child, so a layout can reserve
 * its place before it appears. The child must not be null.
 */
#include "ui/fade_slide_in.h"

#include "platform/clock.h"

#include <QGraphicsOpacityEffect>

namespace solvane::ui {

QEasingCurve FadeSlideIn::easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

FadeSlideIn::FadeSlideIn(QWidget *child, std::chrono::milliseconds delay, Options options, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_options(options)
    , m_delay(platform::Clock::instance().createTimer())
{
    m_child->setParent(this);
    // Until its entrance the child is not drawn at all (cheaper than drawing it invisible).
    m_child->hide();
    setSizePolicy(m_child->sizePolicy());
    m_animation.setDuration(int(m_options.duration.count()));
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setEasingCurve(easeOut());
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { apply(v.toReal()); });
    connect(&m_animation, &QVariantAnimation::finished, this, [this] {
        // Fully shown: drop the effect so the child paints directly again.
        m_child->setGraphicsEffect(nullptr);
        // Removing the effect deletes it, so the pointer is cleared before apply() tests it.
        m_fade = nullptr;
        apply(1.0);
    });
    connect(m_delay.get(), &platform::Timer::timeout, this, &FadeSlideIn::start);
    m_delay->start(delay, false);
}

FadeSlideIn::~FadeSlideIn() = default;

void FadeSlideIn::start()
{
    if (m_started)
        return;
    m_started = true;
    m_fade = new QGraphicsOpacityEffect(m_child);
    m_fade->setOpacity(0);
    m_child->setGraphicsEffect(m_fade);
    m_child->show();
    apply(0.0);
    m_animation.start();
}

void FadeSlideIn::apply(qreal progress)
{
    m_progress = progress;
    if (m_fade)
        m_fade->setOpacity(progress);
    const QSize size = this->size();
    // With the default offset and a height of 200 the child starts 20 pixels low, is at 10 at half
    // progress and ends at 0.
    const QPoint offset(qRound(m_options.offset.x() * size.width() * (1.0 - progress)),
                        qRound(m_options.offset.y() * size.height() * (1.0 - progress)));
    m_child->setGeometry(QRect(offset, size));
}

QSize FadeSlideIn::sizeHint() const { return m_child->sizeHint(); }

QSize FadeSlideIn::minimumSizeHint() const { return m_child->minimumSizeHint(); }

bool FadeSlideIn::hasHeightForWidth() const { return m_child->hasHeightForWidth(); }

int FadeSlideIn::heightForWidth(int width) const { return m_child->heightForWidth(width); }

void FadeSlideIn::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Reusing the stored progress keeps the child in step when the size changes before or during
    // the animation.
    apply(m_progress);
}

} // namespace solvane::ui
