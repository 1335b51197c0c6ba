/*
 * Centres the largest square that fits into the box and draws an icon there with a round-ended
 * pen. Four status icons are drawn here and the rest go to paintConnectionGlyph(), which relies on
 * the pen and brush set up before the switch. Saving and restoring around it all keeps these
 * changes from the caller's painter.
 */
#include "ui/app_icons.h"

#include "ui/app_glyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace solvane::ui {

void paintAppIcon(QPainter &painter, const QRectF &box, AppIcon icon, const QColor &color)
{
    const qreal side = qMin(box.width(), box.height());
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    // A side of 24 gives 2.16; below about 16.7 the minimum of 1.5 keeps small icons visible.
    const qreal stroke = qMax<qreal>(1.5, side * 0.09);
    // Half the pen's width falls outside the outline, so the inset keeps the circle within the
    // square.
    const QRectF ring = square.adjusted(stroke, stroke, -stroke, -stroke);
    auto at = [&](qreal x, qreal y) { return QPointF(square.left() + x * side, square.top() + y * side); };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (icon) {
    case AppIcon::success: {
        painter.drawEllipse(ring);
        QPainterPath check;
        check.moveTo(at(0.30, 0.52));
        check.lineTo(at(0.44, 0.66));
        check.lineTo(at(0.70, 0.38));
        painter.drawPath(check);
        break;
    }
    case AppIcon::error:
        painter.drawEllipse(ring);
        painter.drawLine(at(0.36, 0.36), at(0.64, 0.64));
        painter.drawLine(at(0.64, 0.36), at(0.36, 0.64));
        break;
    case AppIcon::warning: {
        QPainterPath triangle;
        triangle.moveTo(at(0.5, 0.10));
        triangle.lineTo(at(0.92, 0.86));
        triangle.lineTo(at(0.08, 0.86));
        triangle.closeSubpath();
        painter.drawPath(triangle);
        painter.drawLine(at(0.5, 0.38), at(0.5, 0.58));
        // With a round cap a point is drawn as a disc as wide as the pen, here slightly wider than
        // the line above it.
        painter.setPen(QPen(color, stroke * 1.3, Qt::SolidLine, Qt::RoundCap));
        painter.drawPoint(at(0.5, 0.72));
        break;
    }
    case AppIcon::info:
        painter.drawEllipse(ring);
        painter.drawLine(at(0.5, 0.46), at(0.5, 0.70));
        painter.setPen(QPen(color, stroke * 1.3, Qt::SolidLine, Qt::RoundCap));
        painter.drawPoint(at(0.5, 0.31));
        break;
    default:
        paintConnectionGlyph(painter, square, icon, color, stroke);
        break;
    }
    painter.restore();
}

} // namespace solvane::ui
