/*
 * Draws small outline icons from lines, arcs and polygons given in a 24-unit grid. paintShellGlyph
 * maps that grid onto a box and sets pen and brush, then drawGlyph adds the shapes for the chosen
 * glyph. shellGlyphIcon uses the same path to paint into a pixmap for use as a QIcon.
 */
#include "ui/shell_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace solvane::ui {
namespace {

// Glyphs are drawn on a 24-unit grid.
constexpr qreal kGrid = 24.0;

// Relies on the caller for the scale, the pen and an empty brush; the coordinates are grid units
// with y pointing down.
void drawGlyph(QPainter &p, ShellGlyph glyph)
{
    // There is no default case, so a compiler that checks enum switches can point out a new glyph
    // without a drawing.
    switch (glyph) {
    case ShellGlyph::home:
        p.drawPolyline(QPolygonF({{3, 11}, {12, 3}, {21, 11}}));
        p.drawRect(QRectF(6, 10, 12, 10));
        return;
    case ShellGlyph::card:
        p.drawRoundedRect(QRectF(3, 6, 18, 13), 2, 2);
        p.drawLine(QPointF(3, 10), QPointF(21, 10));
        return;
    case ShellGlyph::gift:
        p.drawRect(QRectF(4, 10, 16, 10));
        p.drawRect(QRectF(3, 7, 18, 3));
        p.drawLine(QPointF(12, 7), QPointF(12, 20));
        return;
    case ShellGlyph::megaphone:
        p.drawPolygon(QPolygonF({{4, 10}, {14, 5}, {14, 19}, {4, 14}}));
        p.drawLine(QPointF(17, 9), QPointF(20, 8));
        p.drawLine(QPointF(17, 15), QPointF(20, 16));
        return;
    case ShellGlyph::person:
        p.drawEllipse(QPointF(12, 8), 4, 4);
        // Qt takes arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so
        // 0 and 180 * 16 give the upper half. The box is centred on y 20, so the shoulders run
        // from (5, 20) over (12, 14) to (19, 20).
        p.drawArc(QRectF(5, 14, 14, 12), 0, 180 * 16);
        return;
    case ShellGlyph::sun:
        p.drawEllipse(QPointF(12, 12), 4, 4);
        // Eight rays, 45 degrees apart, from radius 7 to 9.5, clear of the disc of radius 4. The
        // first, at angle 0, goes from (19, 12) to (21.5, 12).
        for (int i = 0; i < 8; ++i) {
            const qreal a = i * M_PI / 4;
            p.drawLine(QPointF(12 + 7 * std::cos(a), 12 + 7 * std::sin(a)),
                       QPointF(12 + 9.5 * std::cos(a), 12 + 9.5 * std::sin(a)));
        }
        return;
    case ShellGlyph::moon: {
        QPainterPath moon;
        moon.addEllipse(QPointF(12, 12), 8, 8);
        QPainterPath bite;
        bite.addEllipse(QPointF(16, 9), 7, 7);
        // Subtracting the paths leaves a single crescent outline; two plain ellipses would show
        // the hidden part of both circles.
        p.drawPath(moon.subtracted(bite));
        return;
    }
    case ShellGlyph::monitor:
        p.drawRoundedRect(QRectF(3, 4, 18, 12), 2, 2);
        p.drawLine(QPointF(9, 20), QPointF(15, 20));
        p.drawLine(QPointF(12, 16), QPointF(12, 20));
        return;
    case ShellGlyph::globe:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawEllipse(QPointF(12, 12), 4, 9);
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        return;
    case ShellGlyph::network:
        p.drawEllipse(QPointF(12, 5), 2.5, 2.5);
        p.drawEllipse(QPointF(5, 19), 2.5, 2.5);
        p.drawEllipse(QPointF(19, 19), 2.5, 2.5);
        p.drawLine(QPointF(11, 7), QPointF(6, 17));
        p.drawLine(QPointF(13, 7), QPointF(18, 17));
        p.drawLine(QPointF(7.5, 19), QPointF(16.5, 19));
        return;
    case ShellGlyph::shield:
        p.drawPolygon(QPolygonF({{12, 3}, {20, 6}, {19, 14}, {12, 21}, {5, 14}, {4, 6}}));
        return;
    case ShellGlyph::bell:
        // The half arc ends at (6, 11) and (18, 11), where the two sides begin; moving the box
        // means moving those lines too.
        p.drawArc(QRectF(6, 4, 12, 14), 0, 180 * 16);
        p.drawLine(QPointF(6, 11), QPointF(5, 17));
        p.drawLine(QPointF(18, 11), QPointF(19, 17));
        p.drawLine(QPointF(4, 17), QPointF(20, 17));
        p.drawLine(QPointF(10, 20), QPointF(14, 20));
        return;
    case ShellGlyph::lock:
        p.drawRoundedRect(QRectF(5, 10, 14, 10), 2, 2);
        p.drawArc(QRectF(8, 4, 8, 12), 0, 180 * 16);
        return;
    case ShellGlyph::help:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        // Starts at six o'clock and runs 270 degrees counter-clockwise over the right and the top
        // to nine o'clock. Its start, (12, 12.5), is where the stem below takes over.
        p.drawArc(QRectF(9, 6.5, 6, 6), -90 * 16, 270 * 16);
        p.drawLine(QPointF(12, 12.5), QPointF(12, 14));
        // With the round cap of the caller's pen, a point comes out as a dot as wide as the line.
        p.drawPoint(QPointF(12, 17));
        return;
    case ShellGlyph::document:
        p.drawPolygon(QPolygonF({{6, 3}, {15, 3}, {19, 7}, {19, 21}, {6, 21}}));
        p.drawLine(QPointF(9, 11), QPointF(16, 11));
        p.drawLine(QPointF(9, 15), QPointF(16, 15));
        return;
    case ShellGlyph::privacy:
        // The same outline as the shield glyph, with a tick inside, so a change to one usually
        // belongs in both.
        p.drawPolygon(QPolygonF({{12, 3}, {20, 6}, {19, 14}, {12, 21}, {5, 14}, {4, 6}}));
        p.drawPolyline(QPolygonF({{8.5, 12}, {11, 14.5}, {15.5, 9.5}}));
        return;
    case ShellGlyph::trash:
        p.drawLine(QPointF(4, 6), QPointF(20, 6));
        p.drawPolygon(QPolygonF({{6, 6}, {18, 6}, {17, 21}, {7, 21}}));
        p.drawLine(QPointF(10, 3), QPointF(14, 3));
        return;
    case ShellGlyph::chevronRight:
        p.drawPolyline(QPolygonF({{9, 5}, {16, 12}, {9, 19}}));
        return;
    case ShellGlyph::back:
        p.drawPolyline(QPolygonF({{11, 5}, {4, 12}, {11, 19}}));
        p.drawLine(QPointF(4, 12), QPointF(20, 12));
        return;
    }
}

} // namespace

void paintShellGlyph(QPainter &painter, const QRectF &box, ShellGlyph glyph, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The move comes before the scaling; the other way round the box's position would be scaled as
    // well.
    painter.translate(box.topLeft());
    // Width and height scale separately, so a box that is not square stretches the glyph. The pen
    // scales too: 1.8 units are 1.8 wide in a 24-unit box and 3.6 in one of 48.
    painter.scale(box.width() / kGrid, box.height() / kGrid);
    painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    drawGlyph(painter, glyph);
    painter.restore();
}

QIcon shellGlyphIcon(ShellGlyph glyph, const QColor &color, int size)
{
    // Drawn at twice the size for high-density screens.
    QPixmap pixmap(size * 2, size * 2);
    // A new pixmap has undefined content, so it must be cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintShellGlyph(painter, QRectF(0, 0, size * 2, size * 2), glyph, color);
    painter.end();
    // Set after the painting, which worked in raw pixels: for size 24 the pixmap has 48 pixels a
    // side and now counts as 24 units.
    pixmap.setDevicePixelRatio(2.0);
    return QIcon(pixmap);
}

} // namespace solvane::ui
