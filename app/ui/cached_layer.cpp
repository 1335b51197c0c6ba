/*
 * Draws a layer into a transparent pixmap once and copies that pixmap on later paints while size,
 * device pixel ratio and key stay equal. paintBox feeds the same path with a key built from the
 * decoration's values.
 */
#include "ui/cached_layer.h"

#include "ui/glass_card.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace solvane::ui {
namespace {

QVariantList keyOf(const BoxDecoration &d)
{
    // An unset colour still takes a slot as an invalid variant, so a fill alone and a border alone
    // in the same colour give different keys.
    QVariantList key{d.borderWidth, d.borderRadius};
    key << (d.color ? QVariant(*d.color) : QVariant());
    key << (d.borderColor ? QVariant(*d.borderColor) : QVariant());
    if (d.gradient) {
        for (const QColor &c : d.gradient->colors)
            key << c;
        for (qreal stop : d.gradient->stops)
            key << stop;
        key << d.gradient->begin << d.gradient->end;
    }
    return key;
}

} // namespace

void CachedLayer::paint(QPainter &painter, const QPointF &origin, const QSizeF &size, const QVariantList &key,
                        const Draw &draw)
{
    if (size.isEmpty())
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (m_picture.isNull() || m_size != size || !qFuzzyCompare(m_ratio, ratio) || m_key != key) {
        // Rounding up keeps a fractional edge inside the picture: 64.5 units at ratio 1.25 are
        // 80.625 pixels, so 81 are allocated.
        const QSize pixels(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)));
        m_picture = QPixmap(pixels);
        // Set before the painter opens, so that draw works in logical units at any ratio.
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        QPainter layer(&m_picture);
        layer.setRenderHint(QPainter::Antialiasing);
        draw(layer, size);
        m_size = size;
        m_ratio = ratio;
        m_key = key;
        ++m_redraws;
    }
    painter.drawPixmap(origin, m_picture);
}

void CachedLayer::paintBox(QPainter &painter, const QPointF &origin, const QSizeF &size,
                           const BoxDecoration &decoration)
{
    // The key must cover whatever draw reads, or a stale picture stays. Capturing by reference is
    // enough because paint calls draw before it returns.
    paint(painter, origin, size, keyOf(decoration), [&decoration](QPainter &layer, const QSizeF &s) {
        paintBoxDecoration(layer, QRectF(QPointF(0, 0), s), decoration);
    });
}

} // namespace solvane::ui
