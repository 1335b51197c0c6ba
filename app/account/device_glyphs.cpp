/*
 * Draws the device page's line glyphs with QPainter and chooses the glyph for a device type.
 * paintEvent sets up one pen from the widget's colour and size, then hands a square box to
 * paintGlyph, which places its strokes as fractions of the box's side, so one set of numbers
 * serves any size. osIconFor stands apart from the painting: it turns a type string into the enum
 * value that a DeviceGlyphView is built with.
 */
#include "account/device_glyphs.h"

#include <QPainter>

namespace solvane::account {
namespace {

// Units of the glyph's side, from its top left corner.
QRectF cell(const QRectF &box, qreal x, qreal y, qreal w, qreal h)
{
    // The width is the unit on both axes, so the box has to be square for a glyph to fit it. With
    // a side of 24, x = 0.28 lands 6.72 from the left edge.
    const qreal s = box.width();
    return {box.left() + x * s, box.top() + y * s, w * s, h * s};
}

QPointF at(const QRectF &box, qreal x, qreal y) { return {box.left() + x * box.width(), box.top() + y * box.width()}; }

// Both phones share one body, 0.28 to 0.72 across and 0.08 to 0.92 down; the flag only swaps the
// mark on it, a short line near the top or a dot near the bottom.
void paintPhone(QPainter &painter, const QRectF &box, bool notch)
{
    const qreal s = box.width();
    painter.drawRoundedRect(cell(box, 0.28, 0.08, 0.44, 0.84), 0.08 * s, 0.08 * s);
    if (notch)
        painter.drawLine(at(box, 0.44, 0.16), at(box, 0.56, 0.16));
    else
        painter.drawPoint(at(box, 0.5, 0.82));
}

// Uses the pen and brush the caller has set. The outermost strokes run at 0.06 and 0.94 to leave
// room for the pen: at a side of 24 that is 1.44 from the edge, and half of the 2 wide pen takes
// 1.
void paintGlyph(QPainter &painter, const QRectF &box, DeviceGlyph glyph)
{
    const qreal s = box.width();
    switch (glyph) {
    case DeviceGlyph::windowsDesktop:
        painter.drawRect(cell(box, 0.1, 0.14, 0.8, 0.52));
        painter.drawLine(at(box, 0.5, 0.14), at(box, 0.5, 0.66));
        painter.drawLine(at(box, 0.1, 0.4), at(box, 0.9, 0.4));
        painter.drawLine(at(box, 0.5, 0.66), at(box, 0.5, 0.82));
        painter.drawLine(at(box, 0.3, 0.84), at(box, 0.7, 0.84));
        break;
    case DeviceGlyph::macLaptop:
        painter.drawRoundedRect(cell(box, 0.18, 0.2, 0.64, 0.44), 0.05 * s, 0.05 * s);
        painter.drawLine(at(box, 0.06, 0.76), at(box, 0.94, 0.76));
        painter.drawLine(at(box, 0.18, 0.64), at(box, 0.06, 0.76));
        painter.drawLine(at(box, 0.82, 0.64), at(box, 0.94, 0.76));
        break;
    case DeviceGlyph::computer:
        painter.drawRoundedRect(cell(box, 0.1, 0.14, 0.8, 0.52), 0.04 * s, 0.04 * s);
        painter.drawLine(at(box, 0.5, 0.66), at(box, 0.5, 0.82));
        painter.drawLine(at(box, 0.3, 0.84), at(box, 0.7, 0.84));
        break;
    case DeviceGlyph::androidPhone:
        paintPhone(painter, box, false);
        break;
    case DeviceGlyph::iPhone:
        paintPhone(painter, box, true);
        break;
    case DeviceGlyph::devices:
        painter.drawRoundedRect(cell(box, 0.06, 0.18, 0.6, 0.44), 0.04 * s, 0.04 * s);
        painter.drawLine(at(box, 0.2, 0.74), at(box, 0.52, 0.74));
        painter.drawRoundedRect(cell(box, 0.64, 0.36, 0.3, 0.48), 0.05 * s, 0.05 * s);
        break;
    case DeviceGlyph::info:
        painter.drawEllipse(cell(box, 0.1, 0.1, 0.8, 0.8));
        painter.drawLine(at(box, 0.5, 0.46), at(box, 0.5, 0.7));
        // A point comes out as wide as the pen, and the round cap set in paintEvent makes it a
        // dot.
        painter.drawPoint(at(box, 0.5, 0.32));
        break;
    case DeviceGlyph::error:
        painter.drawEllipse(cell(box, 0.1, 0.1, 0.8, 0.8));
        painter.drawLine(at(box, 0.5, 0.28), at(box, 0.5, 0.56));
        painter.drawPoint(at(box, 0.5, 0.7));
        break;
    case DeviceGlyph::remove:
        painter.drawEllipse(cell(box, 0.1, 0.1, 0.8, 0.8));
        painter.drawLine(at(box, 0.3, 0.5), at(box, 0.7, 0.5));
        break;
    }
}

} // namespace

DeviceGlyph osIconFor(const QString &deviceType)
{
    const QString type = deviceType.toLower();
    if (type == QLatin1String("windows"))
        return DeviceGlyph::windowsDesktop;
    if (type == QLatin1String("macos"))
        return DeviceGlyph::macLaptop;
    if (type == QLatin1String("linux"))
        return DeviceGlyph::computer;
    if (type == QLatin1String("android"))
        return DeviceGlyph::androidPhone;
    if (type == QLatin1String("ios"))
        return DeviceGlyph::iPhone;
    return DeviceGlyph::devices;
}

DeviceGlyphView::DeviceGlyphView(DeviceGlyph glyph, int size, QWidget *parent)
    : QWidget(parent)
    , m_glyph(glyph)
{
    setFixedSize(size, size);
}

void DeviceGlyphView::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void DeviceGlyphView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    // A twelfth of the side, but at least 1.5: a side of 24 gives 2, while a side of 12 would give
    // 1 and is raised to 1.5.
    QPen pen(m_color, qMax<qreal>(1.5, side / 12.0));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    paintGlyph(painter, QRectF(0, 0, side, side), m_glyph);
}

} // namespace solvane::account
