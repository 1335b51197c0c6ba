#pragma once

#include <QColor>
#include <QIcon>

class QPainter;
class QRectF;

namespace solvane::ui {

// The line glyphs of the signed-in shell and the settings page, drawn as
// vectors so they stay sharp at any size.
enum class ShellGlyph {
    home, card, gift, megaphone, person, sun, moon, monitor, globe, network, shield, bell, lock, help,
    document, privacy, trash, chevronRight, back
};

void paintShellGlyph(QPainter &painter, const QRectF &box, ShellGlyph glyph, const QColor &color);
QIcon shellGlyphIcon(ShellGlyph glyph, const QColor &color, int size = 24);

} // namespace solvane::ui
