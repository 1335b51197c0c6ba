/*
 * Works out each neutral colour on request from the light or dark flag of two shared palettes,
 * which paletteFor() creates on its first call and hands out by reference.
 */
#include "ui/app_palette.h"

namespace solvane::ui {
namespace {

// Opacity becomes an alpha of 0 to 255, rounded: 0.15 gives 38.
QColor white(double opacity) { return QColor(255, 255, 255, qRound(opacity * 255)); }
QColor black(double opacity) { return QColor(0, 0, 0, qRound(opacity * 255)); }

} // namespace

QColor AppPalette::textPrimaryColor() const { return m_isLight ? QColor(0x1A, 0x1A, 0x2E) : QColor(Qt::white); }

QColor AppPalette::textSecondaryColor() const
{
    return m_isLight ? QColor(0x4A, 0x4A, 0x6A) : QColor(0x9C, 0xA3, 0xAF);
}

QColor AppPalette::paletteBorderColor() const { return m_isLight ? black(0.08) : white(0.15); }

QColor AppPalette::glassTintColor() const { return m_isLight ? white(0.7) : white(0.1); }

QList<QColor> AppPalette::glassGradientColors() const
{
    return m_isLight ? QList<QColor>{white(0.8), white(0.6)} : QList<QColor>{white(0.1), white(0.05)};
}

// Alpha 13 is the same as white(0.05).
QColor AppPalette::subtleFillColor() const { return m_isLight ? QColor(0xF3, 0xF4, 0xF6) : QColor(255, 255, 255, 13); }

const AppPalette &paletteFor(bool isLight)
{
    // The constructor is private, so only this friend can create palettes.
    static const AppPalette light(true);
    static const AppPalette dark(false);
    return isLight ? light : dark;
}

} // namespace solvane::ui
