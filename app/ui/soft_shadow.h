#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

namespace solvane::ui {

// The image of a rounded box's blurred shadow: the box of size drawn in color
// and blurred by blurRadius, with blurRadius of room on every side. Callers
// cache it; a new one is made only when size, radius or colour change.
QImage makeSoftShadow(QSize size, qreal cornerRadius, const QColor &color, int blurRadius);

} // namespace solvane::ui
