#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace solvane::shell {

// The kit's own glyphs, drawn as vectors so they stay sharp at any size.
enum class AppIcon { success, error, warning, info };

void paintAppIcon(QPainter &painter, const QRectF &box, AppIcon icon, const QColor &color);

} // namespace solvane::shell
