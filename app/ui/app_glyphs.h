#pragma once

#include "ui/app_icons.h"

namespace solvane::ui {

// The connection pages' glyphs in square; the painter's pen is already the
// icon's colour at stroke width.
void paintConnectionGlyph(QPainter &painter, const QRectF &square, AppIcon icon, const QColor &color, qreal stroke);

} // namespace solvane::ui
