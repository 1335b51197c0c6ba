/*
 * Keeps three looping animations in step with the connection flags and paints the whole button
 * from their current values. setState stores the flags, runs or pauses ring and pulse, starts or
 * stops the spinner and asks for a repaint; while an animation runs, its value changes ask for
 * more. Painting goes from back to front, so the inner disc turns the filled ring into a band.
 * Ring, glow and glyph sizes follow from the base diameter and one scale factor.
 */
#include "connection/connect_button.h"

#include "ui/app_colors.h"
#include "ui/app_icons.h"
#include "ui/theme_access.h"

#include <QPainter>
#include <QRadialGradient>

#include <cmath>

namespace solvane::connection {
namespace {

const QColor kRingPink(0xF4, 0x72, 0xB6);
const QColor kRingTeal(0x14, 0xB8, 0xA6);
const QColor kIdleGlyphLight(0x9C, 0xA3, 0xAF);
constexpr qreal kRingBand = 16;
constexpr qreal kSpinnerInset = 8;
constexpr qreal kConnectButtonSpinnerStroke = 2.5;
constexpr qreal kSpinnerOpacity = 0.7;
constexpr qreal kPowerGlyphShare = 0.4;
// QPainter counts arc angles in sixteenths of a degree, so the arc spans 100 degrees.
constexpr int kSpinnerSpan = 100 * 16;
// How far the glow reaches beyond the ring, at scale 1.
constexpr int kGlowReach = 28;

void setUpLoop(QVariantAnimation &animation, int durationMs)
{
    animation.setStartValue(0.0);
    animation.setEndValue(1.0);
    animation.setDuration(durationMs);
    animation.setLoopCount(-1);
}

// Qt accepts resume() only on a paused animation, hence the two branches. A running one is left
// alone, so repeated calls do not disturb it.
void runOrResume(QVariantAnimation &animation)
{
    if (animation.state() == QAbstractAnimation::Paused)
        animation.resume();
    else if (animation.state() == QAbstractAnimation::Stopped)
        animation.start();
}

// Animations that have not run yet are stopped, and Qt answers pause() on those with a warning.
void pause(QVariantAnimation &animation)
{
    if (animation.state() == QAbstractAnimation::Running)
        animation.pause();
}

} // namespace

ConnectButton::ConnectButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setUpLoop(m_rotation, kRotationMs);
    // Forth and back: one pulse out and in takes twice the pulse time.
    setUpLoop(m_pulse, 2 * kPulseMs);
    // Replaces the plain rise to 1: the value reaches 1 at half time and is back at 0 at the end,
    // so the loop joins without a jump. Over the 3000 ms it is 0.5 at 750 ms and again at 2250 ms.
    m_pulse.setKeyValueAt(0.5, 1.0);
    m_pulse.setEndValue(0.0);
    setUpLoop(m_spinner, kSpinnerTurnMs);
    for (QVariantAnimation *animation : {&m_rotation, &m_pulse, &m_spinner})
        connect(animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateAccessibleName();
    ui::followTheme(this);
}

void ConnectButton::setState(bool isConnected, bool isBusy, bool isDisconnecting)
{
    // Compared before the fields are overwritten. A change of isDisconnecting alone leaves ring
    // and pulse as they are and affects just the spinner and the colours.
    const bool animationInputsChanged = isConnected != m_connected || isBusy != m_busy;
    const bool changed = animationInputsChanged || isDisconnecting != m_disconnecting;
    m_connected = isConnected;
    m_busy = isBusy;
    m_disconnecting = isDisconnecting;
    if (animationInputsChanged)
        syncAnimations();
    // Stopped rather than paused, so the next operation starts its arc from the top of the cycle.
    if (showsSpinner())
        runOrResume(m_spinner);
    else
        m_spinner.stop();
    if (changed) {
        updateAccessibleName();
        update();
    }
}

void ConnectButton::setScale(double scale)
{
    // Also ends a feedback loop: a new scale changes the geometry, the parent's layout reacts and
    // may set the scale again, and the equal value stops here.
    if (qFuzzyCompare(scale, m_scale))
        return;
    m_scale = scale;
    updateGeometry();
    update();
}

int ConnectButton::diameter() const { return int(std::lround(kBaseDiameter * m_scale)); }
int ConnectButton::glowMargin() const { return int(std::lround(kGlowReach * m_scale)); }
bool ConnectButton::ringAnimating() const { return m_rotation.state() == QAbstractAnimation::Running; }
bool ConnectButton::pulseAnimating() const { return m_pulse.state() == QAbstractAnimation::Running; }
qreal ConnectButton::rotation() const { return m_rotation.currentValue().toReal(); }

QSize ConnectButton::sizeHint() const
{
    // The glow needs room on both sides: at scale 1 this is 160 + 2 * 28 = 216.
    const int side = diameter() + 2 * glowMargin();
    return {side, side};
}

void ConnectButton::syncAnimations()
{
    if (m_busy) {
        runOrResume(m_pulse);
        runOrResume(m_rotation);
    } else {
        // Paused, not stopped: the ring keeps its angle for the next run.
        pause(m_pulse);
        pause(m_rotation);
    }
}

void ConnectButton::updateAccessibleName()
{
    if (m_connected)
        setAccessibleName(QStringLiteral("Disconnect VPN"));
    else if (m_busy)
        setAccessibleName(QStringLiteral("Connecting"));
    else
        setAccessibleName(QStringLiteral("Connect VPN"));
}

// The first flag that holds wins. While a connection is still up but being closed, the glyph
// therefore keeps the success colour and the spinner alone shows the error colour.
QColor ConnectButton::powerColor() const
{
    const ui::ColorScheme scheme = ui::appColorScheme();
    if (m_connected)
        return ui::appColors().successColor;
    if (m_busy)
        return scheme.primary;
    if (m_disconnecting)
        return scheme.error;
    return ui::isLightTheme() ? kIdleGlyphLight : ui::withAlpha(scheme.onSurfaceVariant, 0.7);
}

// Limits clicks to the round button, leaving out the glow and the corners. Squared lengths are
// compared, which needs no root: at scale 1 the limit is 6400, so an offset of (60, 50) with 6100
// hits and (60, 60) with 7200 misses.
bool ConnectButton::hitButton(const QPoint &pos) const
{
    const QPointF centre = QRectF(rect()).center();
    const qreal radius = diameter() / 2.0;
    const QPointF offset = QPointF(pos) - centre;
    return offset.x() * offset.x() + offset.y() * offset.y() <= radius * radius;
}

void ConnectButton::paintEvent(QPaintEvent *)
{
    const ui::ColorScheme scheme = ui::appColorScheme();
    const QColor success = ui::appColors().successColor;
    const bool light = ui::isLightTheme();
    const QPointF centre = QRectF(rect()).center();
    const qreal radius = diameter() / 2.0;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    // 1. The glow, a soft halo fading out beyond the ring.
    const QColor glow = m_connected ? ui::withAlpha(success, light ? 0.25 : 0.30)
                                    : ui::withAlpha(scheme.primary, light ? 0.15 : 0.20);
    QRadialGradient halo(centre, radius + glowMargin());
    halo.setColorAt(0.0, glow);
    // The full glow colour holds up to the ring's edge and fades from there: at scale 1 this stop
    // lies at 80 / 108, about 0.74.
    halo.setColorAt(radius / (radius + glowMargin()), glow);
    halo.setColorAt(1.0, ui::withAlpha(glow, 0.0));
    painter.setBrush(halo);
    painter.drawEllipse(centre, radius + glowMargin(), radius + glowMargin());

    // 2. The ring: a sweep gradient turned by the rotation, pulsing while busy.
    const QColor tertiary = scheme.tertiary.isValid() ? scheme.tertiary : scheme.secondary;
    // First and last colour are the same, so the sweep closes without a seam.
    const QList<QColor> colors = m_connected ? QList<QColor>{success, scheme.secondary, kRingTeal, success}
                                             : QList<QColor>{scheme.primary, tertiary, kRingPink, scheme.primary};
    // Conical gradients count angles counter-clockwise, so the minus turns the ring clockwise: a
    // rotation of 0.25 gives -90 degrees.
    QConicalGradient sweep(centre, -360.0 * rotation());
    const qreal stops[] = {0.0, 0.33, 0.66, 1.0};
    for (int i = 0; i < 4; ++i)
        sweep.setColorAt(stops[i], colors[i]);
    // The sine is 0 at both ends of the pulse value and 1 in the middle, so the factor moves
    // between 1.0 and 1.03; at scale 1 the radius of 80 grows to 82.4 at most.
    const qreal pulse = m_busy ? 1.0 + kPulseAmplitude * std::sin(M_PI * m_pulse.currentValue().toReal()) : 1.0;
    painter.setBrush(sweep);
    painter.drawEllipse(centre, radius * pulse, radius * pulse);

    // 3. The inner disc leaves the ring as a band.
    const qreal inner = radius - kRingBand * m_scale / 2;
    // kRingBand is taken off the diameter, half of it on each side: at scale 1 the disc has radius
    // 72 inside a ring of 80.
    painter.setBrush(scheme.surface);
    painter.drawEllipse(centre, inner, inner);

    // 4. The power glyph.
    const qreal glyph = kPowerGlyphShare * diameter();
    ui::paintAppIcon(painter, QRectF(centre.x() - glyph / 2, centre.y() - glyph / 2, glyph, glyph),
                        ui::AppIcon::power, powerColor());

    // 5. The spinner while an operation runs.
    if (showsSpinner()) {
        const QColor arc = ui::withAlpha(m_disconnecting ? scheme.error : scheme.primary, kSpinnerOpacity);
        painter.setPen(QPen(arc, kConnectButtonSpinnerStroke, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // At scale 1 the arc runs at radius 76, the middle of the band.
        const qreal spin = radius - kSpinnerInset / 2;
        const int start = int(-m_spinner.currentValue().toReal() * 360 * 16);
        painter.drawArc(QRectF(centre.x() - spin, centre.y() - spin, 2 * spin, 2 * spin), start, kSpinnerSpan);
    }

    if (hasFocus()) {
        painter.setPen(QPen(ui::withAlpha(scheme.primary, 0.6), 2));
        // Without this the ellipse could be filled with a brush left from an earlier layer and
        // cover the button.
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, radius + 3, radius + 3);
    }
}

} // namespace solvane::connection
