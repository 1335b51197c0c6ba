/*
 * Draws a shield outline with a tick as vector strokes whose coordinates are fractions of the
 * given box, so one path serves any size. The free function paints through whatever painter it is
 * handed; ShieldIcon wraps it in a fixed square widget that stores just a colour and repaints when
 * it is set.
 */
#include "account/shield_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace solvane::account {

void paintShieldGlyph(QPainter &painter, const QRectF &box, const QColor &color)
{
    const qreal w = box.width();
    const qreal h = box.height();
    QPainterPath shield;
    shield.moveTo(box.left() + w * 0.5, box.top() + h * 0.06);
    shield.lineTo(box.left() + w * 0.86, box.top() + h * 0.2);
    shield.cubicTo(box.left() + w * 0.86, box.top() + h * 0.6, box.left() + w * 0.7, box.top() + h * 0.82,
                   box.left() + w * 0.5, box.top() + h * 0.94);
    shield.cubicTo(box.left() + w * 0.3, box.top() + h * 0.82, box.left() + w * 0.14, box.top() + h * 0.6,
                   box.left() + w * 0.14, box.top() + h * 0.2);
    shield.closeSubpath();
    QPainterPath tick;
    tick.moveTo(box.left() + w * 0.34, box.top() + h * 0.5);
    tick.lineTo(box.left() + w * 0.46, box.top() + h * 0.62);
    tick.lineTo(box.left() + w * 0.68, box.top() + h * 0.38);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke is a twelfth of the box width but not thinner than 1.5: a box 24 wide gets 2, one
    // 12 wide gets 1.5 instead of 1.
    painter.setPen(QPen(color, qMax(1.5, w / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shield);
    painter.drawPath(tick);
    painter.restore();
}

ShieldIcon::ShieldIcon(int side, QColor color, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ShieldIcon::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void ShieldIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintShieldGlyph(painter, rect(), m_color);
}

} // namespace solvane::account
