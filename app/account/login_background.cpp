/*
 * Paints the moving login backdrop: a themed background, two soft circles in opposite corners and
 * small drifting particles. A timer only asks for repaints; each frame is worked out afresh from
 * the time spent running, so a late or skipped frame does not change the speed. Stopping freezes
 * that time and starting again continues from it.
 */
#include "account/login_background.h"

#include "platform/clock.h"
#include "ui/animated_background.h"
#include "ui/app_colors.h"
#include "ui/theme_access.h"

#include <QPainter>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

namespace solvane::account {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

void paintSoftCircle(QPainter &painter, const QPointF &topLeft, double turn, double scale, const QColor &inner,
                     const QColor &outer)
{
    const double half = LoginBackground::kCircleSide / 2.0;
    painter.save();
    // Moving the origin to the circle's centre comes first, so that turning and scaling happen
    // about the centre and not the widget's corner.
    painter.translate(topLeft + QPointF(half, half));
    painter.rotate(turn * 360.0);
    painter.scale(scale, scale);
    QRadialGradient gradient(QPointF(0, 0), half);
    gradient.setColorAt(0, ui::withAlpha(inner, 0.10));
    gradient.setColorAt(0.5, ui::withAlpha(outer, 0.05));
    // Fading to full transparency at the rim hides the circle's edge.
    gradient.setColorAt(1, QColor(0, 0, 0, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(QPointF(0, 0), half, half);
    painter.restore();
}

} // namespace

LoginBackground::LoginBackground(QWidget *parent)
    : QWidget(parent)
    , m_particles(makeLoginParticles())
    , m_frames(platform::Clock::instance().createTimer())
{
    connect(m_frames.get(), &platform::Timer::timeout, this, qOverload<>(&QWidget::update));
    ui::followTheme(this);
    start();
}

LoginBackground::~LoginBackground() = default;

void LoginBackground::start()
{
    if (isRunning())
        return;
    m_startedAt = platform::Clock::instance().monotonicMs();
    m_frames->start(kFrameInterval, true);
}

void LoginBackground::stop()
{
    if (!isRunning())
        return;
    // The time must be read before the timer stops, because elapsedMs returns the old stored value
    // once nothing is running, and this run would be lost.
    m_elapsedBeforeStart = elapsedMs();
    m_frames->stop();
}

bool LoginBackground::isRunning() const { return m_frames->isActive(); }

qint64 LoginBackground::elapsedMs() const
{
    if (!isRunning())
        return m_elapsedBeforeStart;
    return m_elapsedBeforeStart + platform::Clock::instance().monotonicMs() - m_startedAt;
}

double LoginBackground::slowValue() const
{
    // Runs from 0 up to just below 1 and starts over. Sine and full turns match at both ends, so
    // the circles show no jump.
    return double(elapsedMs() % kSlowCycle.count()) / double(kSlowCycle.count());
}

double LoginBackground::fastValue() const
{
    return double(elapsedMs() % kFastCycle.count()) / double(kFastCycle.count());
}

void LoginBackground::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool light = ui::isLightTheme();
    ui::AnimatedBackground::paintBackground(painter, rect(), light);

    const auto scheme = ui::appColorScheme();
    const double t = slowValue();
    const double wave = std::sin(kTwoPi * t);
    // The first circle scales between 0.8 and 1.2, the second between 1.0 and 1.4; one grows while
    // the other shrinks, and they turn in opposite directions.
    paintSoftCircle(painter, QPointF(-kCircleOffset, -kCircleOffset), t, 1 + 0.2 * wave, scheme.primary,
                    scheme.secondary);
    paintSoftCircle(painter, QPointF(width() + kCircleOffset - kCircleSide, height() + kCircleOffset - kCircleSide),
                    1 - t, 1.2 - 0.2 * wave, scheme.secondary, scheme.primary);

    const double u = fastValue();
    const QColor dot = ui::withAlpha(scheme.primary, 0.5);
    painter.setPen(Qt::NoPen);
    for (const LoginParticle &particle : m_particles) {
        // Progress within the particle's own period, which must not be zero. With u 0.5, phase 1
        // and period 2, 3.5 wraps to 1.5 and p is 0.75.
        const double p = std::fmod(5 * u + particle.phase, particle.period) / particle.period;
        // Rises to 0.3 at half way and falls back to 0, so the jump back to the starting height is
        // invisible. A p of 0.75 gives 0.15.
        const double opacity = p < 0.5 ? 0.3 * (2 * p) : 0.3 * (2 - 2 * p);
        painter.setOpacity(opacity);
        painter.setBrush(dot);
        painter.drawRect(QRectF(particle.x * width(), (particle.y - 0.3 * p) * height(), kParticleSide, kParticleSide));
    }
    painter.setOpacity(1);
}

} // namespace solvane::account
