/*
 * Paints small line icons with QPainter from fixed coordinates on a 24 by 24 grid.
 * paintFreeGlyph() maps the grid onto the caller's box, sets one round-capped pen for the strokes
 * and picks the shape in a switch; two of the shapes have helpers, which rely on that pen and
 * scale being in place. The painter's state is saved first and restored at the end, so a case may
 * change pen or brush freely.
 */
#include "connection/free_mode_glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace solvane::connection {
namespace {

// Glyphs are drawn on a 24-unit grid scaled into the box.
constexpr qreal kGrid = 24;

// Eight teeth, 45 degrees apart, around two rings. Tooth 0 runs from (19, 12) to (22, 12) and
// tooth 2 from (12, 19) to (12, 22), downwards because y grows that way. The outer ring's stroke
// reaches radius 7.5, so it covers the teeth's inner ends at 7.
void gear(QPainter &p)
{
    for (int i = 0; i < 8; ++i) {
        const qreal angle = i * M_PI / 4;
        p.drawLine(QPointF(12 + 7 * std::cos(angle), 12 + 7 * std::sin(angle)),
                   QPointF(12 + 10 * std::cos(angle), 12 + 10 * std::sin(angle)));
    }
    p.drawEllipse(QPointF(12, 12), 6.5, 6.5);
    p.drawEllipse(QPointF(12, 12), 2.5, 2.5);
}

void refreshArrow(QPainter &p)
{
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. From
    // 60 degrees over 300 the arc ends at three o'clock, leaving the upper right open for the
    // arrow head.
    p.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 300 * 16);
    QPainterPath head;
    head.moveTo(20, 3);
    head.lineTo(20, 9);
    head.lineTo(14, 9);
    p.drawPath(head);
}

} // namespace

void paintFreeGlyph(QPainter &painter, const QRectF &box, FreeGlyph glyph, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    // A box of 48 by 48 gives a factor of 2, so the grid centre lands at 24 and the 2-unit pen
    // becomes 4 wide. A box that is not square stretches the glyph.
    painter.scale(box.width() / kGrid, box.height() / kGrid);
    QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainter &p = painter;
    switch (glyph) {
    case FreeGlyph::tools:
        p.drawLine(QPointF(5, 19), QPointF(13, 11));
        // The handle's end at (13, 11) lies about 4.2 from this centre, just inside the radius, so
        // the two strokes join.
        p.drawEllipse(QPointF(16, 8), 4.5, 4.5);
        break;
    case FreeGlyph::power:
        // Starts at 125 degrees and ends at 415, that is 55, which leaves a 70-degree gap at the
        // top for the vertical stroke.
        p.drawArc(QRectF(4, 5, 16, 16), 125 * 16, 290 * 16);
        p.drawLine(QPointF(12, 3), QPointF(12, 12));
        break;
    case FreeGlyph::history:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawPolyline(QPolygonF({QPointF(12, 7), QPointF(12, 12), QPointF(15.5, 14)}));
        break;
    case FreeGlyph::settings:
        gear(p);
        break;
    case FreeGlyph::bolt:
        p.drawPolygon(QPolygonF({QPointF(13, 2), QPointF(5, 14), QPointF(11, 14), QPointF(10, 22), QPointF(19, 9),
                                 QPointF(13, 9)}));
        break;
    case FreeGlyph::plus:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case FreeGlyph::list:
        for (qreal y : {6.0, 12.0, 18.0}) {
            p.drawLine(QPointF(9, y), QPointF(20, y));
            // The pen's round cap turns the point into a dot as wide as the stroke.
            p.drawPoint(QPointF(4.5, y));
        }
        break;
    case FreeGlyph::refresh:
        refreshArrow(p);
        break;
    case FreeGlyph::chevronRight:
        p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(15, 12), QPointF(9, 18)}));
        break;
    case FreeGlyph::chevronDown:
        p.drawPolyline(QPolygonF({QPointF(6, 9), QPointF(12, 15), QPointF(18, 9)}));
        break;
    case FreeGlyph::checkCircle:
        // The one filled glyph: the disc takes the colour, and the tick is white whatever the
        // colour is.
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(12, 12), 10, 10);
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(7.5, 12.5), QPointF(10.5, 15.5), QPointF(16.5, 9)}));
        break;
    case FreeGlyph::link:
        p.drawRoundedRect(QRectF(3, 8, 10, 8), 4, 4);
        p.drawRoundedRect(QRectF(11, 8, 10, 8), 4, 4);
        break;
    case FreeGlyph::pencil:
        p.drawPolygon(QPolygonF({QPointF(4, 20), QPointF(5, 15), QPointF(16, 4), QPointF(20, 8), QPointF(9, 19)}));
        break;
    case FreeGlyph::trash:
        p.drawLine(QPointF(4, 6), QPointF(20, 6));
        // Left open at the top, where the lid line at y = 6 closes it.
        p.drawPolyline(QPolygonF({QPointF(6, 6), QPointF(7, 21), QPointF(17, 21), QPointF(18, 6)}));
        p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(9, 3), QPointF(15, 3), QPointF(15, 6)}));
        break;
    case FreeGlyph::close:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case FreeGlyph::route:
        p.drawEllipse(QPointF(6, 18), 2.5, 2.5);
        p.drawEllipse(QPointF(18, 6), 2.5, 2.5);
        // Starts at 8.5 and ends at 15.5, the facing edges of the two circles, so the line does
        // not enter them.
        p.drawPolyline(QPolygonF({QPointF(8.5, 18), QPointF(15, 18), QPointF(15, 6), QPointF(15.5, 6)}));
        break;
    case FreeGlyph::globe:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawEllipse(QRectF(8, 3, 8, 18));
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        break;
    }
    painter.restore();
}

} // namespace solvane::connection
