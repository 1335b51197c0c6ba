/*
 * Draws glyphs as lines, arcs and paths whose coordinates run from 0 to 1, with y growing
 * downwards, and which GlyphGrid scales to the target square. paintConnectionGlyph() picks the
 * shape by icon. It expects pen, antialiasing and an empty brush to be set beforehand, and it does
 * not put the painter's state back, so the caller has to save and restore it.
 */
#include "ui/app_glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace solvane::ui {
namespace {

// Points in units of the square's side, from its top left corner.
class GlyphGrid {
public:
    explicit GlyphGrid(const QRectF &square)
        : m_square(square)
    {
    }
    QPointF at(qreal x, qreal y) const { return {m_square.left() + x * side(), m_square.top() + y * side()}; }
    QRectF box(qreal x, qreal y, qreal w, qreal h) const { return {at(x, y), QSizeF(w * side(), h * side())}; }
    // The width scales both axes, so the rectangle must be a true square: in one of 30 by 20, y =
    // 1 would lie 10 below the bottom edge.
    qreal side() const { return m_square.width(); }

private:
    QRectF m_square;
};

// Ten corners, 36 degrees apart, alternate between the outer radius 0.42 and the inner radius
// 0.18. The first is at -90 degrees, the top, because y grows downwards.
QPainterPath starPath(const GlyphGrid &g)
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const qreal radius = (i % 2 == 0) ? 0.42 : 0.18;
        const qreal angle = -M_PI / 2 + i * M_PI / 5;
        // The centre sits at 0.53 because a five-pointed star reaches further up than down: it
        // spans y from 0.11 to about 0.87, which looks centred in the square.
        const QPointF point = g.at(0.5 + radius * std::cos(angle), 0.53 + radius * std::sin(angle));
        i == 0 ? path.moveTo(point) : path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

// (dx, dy) is the direction the arrow points in, and its length sets the size of the head. With
// tip (0.5, 0.86) and (0, 0.26) the strokes end at (0.76, 0.60) and (0.24, 0.60), so the arrow
// points down; a negative dy points it up.
void drawArrowHead(QPainter &painter, const GlyphGrid &g, QPointF tip, qreal dx, qreal dy)
{
    // Two strokes back from tip, at right angles to each other.
    painter.drawLine(g.at(tip.x(), tip.y()), g.at(tip.x() - dx + dy, tip.y() - dy - dx));
    painter.drawLine(g.at(tip.x(), tip.y()), g.at(tip.x() - dx - dy, tip.y() - dy + dx));
}

void paintArc(QPainter &painter, const GlyphGrid &g, qreal inset, int startDeg, int spanDeg)
{
    // drawArc() takes sixteenths of a degree, with 0 at three o'clock; positive spans run
    // counter-clockwise and negative ones clockwise.
    painter.drawArc(g.box(inset, inset, 1 - 2 * inset, 1 - 2 * inset), startDeg * 16, spanDeg * 16);
}

} // namespace

void paintConnectionGlyph(QPainter &painter, const QRectF &square, AppIcon icon, const QColor &color, qreal stroke)
{
    const GlyphGrid g(square);
    switch (icon) {
    case AppIcon::power:
        paintArc(painter, g, 0.16, 125, -250);
        painter.drawLine(g.at(0.5, 0.1), g.at(0.5, 0.48));
        break;
    case AppIcon::history:
        // Runs clockwise from 160 to 220 degrees the long way round, leaving a gap of 60 degrees
        // on the left. The arrow head sits close to the arc's start and points down into that gap.
        paintArc(painter, g, 0.14, 160, -300);
        drawArrowHead(painter, g, {0.16, 0.40}, 0.0, 0.12);
        painter.drawLine(g.at(0.5, 0.32), g.at(0.5, 0.52));
        painter.drawLine(g.at(0.5, 0.52), g.at(0.64, 0.62));
        break;
    case AppIcon::schedule:
        painter.drawEllipse(g.box(0.12, 0.12, 0.76, 0.76));
        painter.drawLine(g.at(0.5, 0.28), g.at(0.5, 0.52));
        painter.drawLine(g.at(0.5, 0.52), g.at(0.66, 0.62));
        break;
    case AppIcon::copy:
        // The corner radii are lengths and not grid points, so they have to be scaled by hand.
        painter.drawRoundedRect(g.box(0.32, 0.30, 0.52, 0.58), 0.08 * g.side(), 0.08 * g.side());
        // Only the left and top edges of the rear sheet are drawn, as the front one covers the
        // rest.
        painter.drawPolyline(QPolygonF{g.at(0.18, 0.70), g.at(0.18, 0.14), g.at(0.66, 0.14)});
        break;
    case AppIcon::star:
        // The one case that sets a brush; the outline star draws the same path with the brush left
        // empty.
        painter.setBrush(color);
        painter.drawPath(starPath(g));
        break;
    case AppIcon::starOutline:
        painter.drawPath(starPath(g));
        break;
    case AppIcon::search:
        painter.drawEllipse(g.box(0.14, 0.14, 0.5, 0.5));
        painter.drawLine(g.at(0.58, 0.58), g.at(0.86, 0.86));
        break;
    case AppIcon::refresh:
        // The arc starts at 60 degrees, which is (0.67, 0.21) for a radius of 0.34. The arrow head
        // is placed there and points right, into the gap between 350 and 60 degrees.
        paintArc(painter, g, 0.16, 60, 290);
        drawArrowHead(painter, g, {0.67, 0.2}, 0.12, 0.0);
        break;
    case AppIcon::speed:
        // From 200 degrees clockwise over the top to -20, so the dial is open at the bottom.
        paintArc(painter, g, 0.12, 200, -220);
        painter.drawLine(g.at(0.5, 0.56), g.at(0.70, 0.32));
        painter.drawPoint(g.at(0.5, 0.56));
        break;
    // The braces limit the path's scope; without them the later case labels would jump past its
    // initialisation, which does not compile.
    case AppIcon::bolt: {
        QPainterPath bolt;
        bolt.moveTo(g.at(0.58, 0.08));
        bolt.lineTo(g.at(0.24, 0.56));
        bolt.lineTo(g.at(0.48, 0.56));
        bolt.lineTo(g.at(0.42, 0.92));
        bolt.lineTo(g.at(0.76, 0.42));
        bolt.lineTo(g.at(0.52, 0.42));
        bolt.closeSubpath();
        painter.drawPath(bolt);
        break;
    }
    case AppIcon::chevronRight:
        painter.drawPolyline(QPolygonF{g.at(0.38, 0.2), g.at(0.66, 0.5), g.at(0.38, 0.8)});
        break;
    case AppIcon::check:
        painter.drawPolyline(QPolygonF{g.at(0.2, 0.52), g.at(0.42, 0.72), g.at(0.8, 0.3)});
        break;
    case AppIcon::sweep:
        painter.drawLine(g.at(0.78, 0.1), g.at(0.5, 0.5));
        painter.drawPolygon(QPolygonF{g.at(0.36, 0.42), g.at(0.64, 0.6), g.at(0.52, 0.9), g.at(0.14, 0.66)});
        painter.drawLine(g.at(0.3, 0.78), g.at(0.42, 0.62));
        break;
    case AppIcon::trash:
        painter.drawLine(g.at(0.14, 0.24), g.at(0.86, 0.24));
        painter.drawPolyline(QPolygonF{g.at(0.38, 0.24), g.at(0.40, 0.12), g.at(0.60, 0.12), g.at(0.62, 0.24)});
        painter.drawPolygon(QPolygonF{g.at(0.24, 0.24), g.at(0.30, 0.88), g.at(0.70, 0.88), g.at(0.76, 0.24)});
        painter.drawLine(g.at(0.44, 0.40), g.at(0.44, 0.72));
        painter.drawLine(g.at(0.56, 0.40), g.at(0.56, 0.72));
        break;
    case AppIcon::globe:
        painter.drawEllipse(g.box(0.12, 0.12, 0.76, 0.76));
        painter.drawEllipse(g.box(0.33, 0.12, 0.34, 0.76));
        painter.drawLine(g.at(0.12, 0.5), g.at(0.88, 0.5));
        break;
    case AppIcon::route:
        painter.drawLine(g.at(0.5, 0.9), g.at(0.5, 0.5));
        painter.drawPolyline(QPolygonF{g.at(0.2, 0.14), g.at(0.2, 0.3), g.at(0.5, 0.5), g.at(0.8, 0.3), g.at(0.8, 0.14)});
        drawArrowHead(painter, g, {0.2, 0.12}, 0.0, -0.1);
        drawArrowHead(painter, g, {0.8, 0.12}, 0.0, -0.1);
        break;
    case AppIcon::arrowUp:
        painter.drawLine(g.at(0.5, 0.86), g.at(0.5, 0.16));
        drawArrowHead(painter, g, {0.5, 0.14}, 0.0, -0.26);
        break;
    case AppIcon::arrowDown:
        painter.drawLine(g.at(0.5, 0.14), g.at(0.5, 0.84));
        drawArrowHead(painter, g, {0.5, 0.86}, 0.0, 0.26);
        break;
    case AppIcon::download:
        painter.drawLine(g.at(0.5, 0.12), g.at(0.5, 0.62));
        drawArrowHead(painter, g, {0.5, 0.64}, 0.0, 0.24);
        painter.drawPolyline(QPolygonF{g.at(0.16, 0.66), g.at(0.16, 0.86), g.at(0.84, 0.86), g.at(0.84, 0.66)});
        break;
    case AppIcon::dataUsage:
        // Counter-clockwise from the top to 340 degrees, leaving the upper right part open.
        painter.drawArc(g.box(0.12, 0.12, 0.76, 0.76), 90 * 16, 250 * 16);
        painter.drawLine(g.at(0.5, 0.5), g.at(0.5, 0.12));
        painter.drawLine(g.at(0.5, 0.5), g.at(0.82, 0.66));
        break;
    case AppIcon::cloudOff: {
        QPainterPath cloud;
        cloud.moveTo(g.at(0.26, 0.74));
        // arcTo() joins each arc to the end of the one before with a straight line. The three arcs
        // run clockwise: up the left lobe, over the middle, down the right lobe to y = 0.74, the
        // height of the starting point, so closing the path draws a flat base.
        cloud.arcTo(g.box(0.08, 0.42, 0.32, 0.32), 270, -180);
        cloud.arcTo(g.box(0.26, 0.22, 0.44, 0.44), 160, -150);
        cloud.arcTo(g.box(0.6, 0.42, 0.32, 0.32), 90, -180);
        cloud.closeSubpath();
        painter.drawPath(cloud);
        painter.drawLine(g.at(0.12, 0.12), g.at(0.88, 0.88));
        break;
    }
    // An icon without a case leaves the square empty and reports nothing, so a new AppIcon value
    // needs a case here or in paintAppIcon().
    default:
        break;
    }
    Q_UNUSED(stroke);
}

} // namespace solvane::ui
