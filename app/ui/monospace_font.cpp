/*
 * Builds a fixed-pitch font from a list of families that Qt tries in order.
 */
#include "ui/monospace_font.h"

#include <QFontDatabase>
#include <QStringList>

namespace solvane::ui {

QFont monospaceFont(int pixelSize, int weight)
{
    // Built on the first call and then reused, so the system font is looked up only once.
    static const QStringList families = [] {
        QStringList list{QStringLiteral("Menlo")};
        const QString system = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
        if (!system.isEmpty())
            list << system;
        list << QStringLiteral("monospace");
        return list;
    }();
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

} // namespace solvane::ui
