/*
 * Shows a child in a gradient box that rises under the pointer. Enter and leave events go to
 * setHovered, which animates from the current lift to the new target; every animation value passes
 * through applyLift, which moves the content by layout margins and repaints the box. Taps are
 * handled by the PressableArea around the content.
 */
#include "ui/hover_card.h"

#include "ui/glass_card.h"
#include "ui/pressable_area.h"
#include "ui/theme_access.h"

#include <QPainter>
#include <QVBoxLayout>

namespace solvane::ui {
namespace {

const QColor kHoverOutline(255, 255, 255, 51);
const QColor kFillStart(255, 255, 255, 13);
const QColor kFillEnd(255, 255, 255, 5);

} // namespace

QEasingCurve HoverCard::easeInOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

HoverCard::HoverCard(QWidget *child, Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    PressableArea::Options tap;
    tap.onTap = m_options.onTap;
    tap.borderRadius = m_options.borderRadius;
    auto *content = new QWidget;
    auto *inner = new QVBoxLayout(content);
    inner->setContentsMargins(m_options.padding);
    inner->addWidget(child);
    layout->addWidget(new PressableArea(content, tap));
    m_animation.setDuration(kAnimationMs);
    m_animation.setEasingCurve(easeInOut());
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { applyLift(v.toReal()); });
    // Sets the resting margins, 2 above and 0 below, before any animation has run.
    applyLift(0);
    setAttribute(Qt::WA_Hover);
    followTheme(this);
}

void HoverCard::enterEvent(QEnterEvent *event)
{
    if (m_options.hoverEnabled)
        setHovered(true);
    QWidget::enterEvent(event);
}

void HoverCard::leaveEvent(QEvent *event)
{
    if (m_options.hoverEnabled)
        setHovered(false);
    QWidget::leaveEvent(event);
}

void HoverCard::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    m_animation.stop();
    // Starting from the current lift lets a pointer that leaves halfway send the card back without
    // a jump.
    m_animation.setStartValue(m_lift);
    m_animation.setEndValue(hovered ? kLift : 0.0);
    m_animation.start();
    update();
}

// The card keeps its place in the layout; its box and content move inside
// the 2 pixels of room kept above them.
void HoverCard::applyLift(qreal lift)
{
    m_lift = lift;
    // Top and bottom margins add up to 2 at every lift, so the content never changes height: lift
    // 0 gives 2 and 0, lift 1.2 gives 1 and 1, lift 2 gives 0 and 2.
    const int top = qRound(kLift - lift);
    layout()->setContentsMargins(0, top, 0, qRound(kLift) - top);
    update();
}

QColor HoverCard::outlineColor() const
{
    // Follows the hover flag and not the lift, so the outline changes at once while the box is
    // still moving.
    return m_options.hoverEnabled && m_hovered ? kHoverOutline : appColorScheme().outline;
}

void HoverCard::paintEvent(QPaintEvent *)
{
    BoxDecoration box;
    box.gradient = GradientSpec::topLeftToBottomRight({kFillStart, kFillEnd});
    box.borderColor = outlineColor();
    box.borderRadius = m_options.borderRadius;
    QPainter painter(this);
    // The box moves by the unrounded lift, in fractions of a pixel, while the content moves in
    // whole ones.
    m_layer.paintBox(painter, QPointF(0, kLift - m_lift), QSizeF(width(), height() - kLift), box);
}

} // namespace solvane::ui
