#pragma once

#include <QPixmap>
#include <QPointF>
#include <QSizeF>
#include <QVariantList>

#include <functional>

class QPainter;

namespace solvane::ui {

struct BoxDecoration;

// The unchanging layer of a widget (its rounded box, shadow, gradient) kept as
// a picture. Anti-aliased shapes with translucent fills are the costliest
// thing the software rasteriser draws; a repaint then only copies the picture.
// The picture is made again when the size, the pixel ratio or the key (the
// values the layer is drawn from) change.
class CachedLayer {
public:
    using Draw = std::function<void(QPainter &painter, const QSizeF &size)>;

    void paint(QPainter &painter, const QPointF &origin, const QSizeF &size, const QVariantList &key,
               const Draw &draw);
    // A rounded box of the given decoration filling size.
    void paintBox(QPainter &painter, const QPointF &origin, const QSizeF &size, const BoxDecoration &decoration);

    int redrawCount() const { return m_redraws; }

private:
    QPixmap m_picture;
    QSizeF m_size;
    qreal m_ratio = 0;
    QVariantList m_key;
    int m_redraws = 0;
};

} // namespace solvane::ui
