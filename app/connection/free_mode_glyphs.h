#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace solvane::connection {

// The free-mode screen's line glyphs, drawn as vectors in a square box.
enum class FreeGlyph {
    tools,
    power,
    history,
    settings,
    bolt,
    plus,
    list,
    refresh,
    chevronRight,
    chevronDown,
    checkCircle,
    link,
    pencil,
    trash,
    close,
    route,
    globe,
};

void paintFreeGlyph(QPainter &painter, const QRectF &box, FreeGlyph glyph, const QColor &color);

} // namespace solvane::connection
