#pragma once

#include "shell/ui/app_icons.h"

namespace solvane::shell {

// The connection pages' glyphs in square; the painter's pen is already the
// icon's colour at stroke width.
void paintConnectionGlyph(QPainter &painter, const QRectF &square, AppIcon icon, const QColor &color, qreal stroke);

} // namespace solvane::shell
