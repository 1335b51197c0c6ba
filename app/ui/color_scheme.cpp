/*
 * Holds the two built-in colour schemes, one light and one dark, as tables of ARGB literals. Each
 * accessor fills its scheme on first use and then hands out a reference to that same object. The
 * primary, secondary, tertiary and error colours are equal in both tables, as are the colours
 * drawn on them; containers, surfaces and outlines differ.
 */
#include "ui/color_scheme.h"

namespace solvane::ui {
namespace {

// fromRgba keeps the alpha byte, whereas constructing a QColor directly from a QRgb makes it
// opaque. The translucent dark roles depend on this: 0x1A must arrive as alpha 26.
QColor fromArgb(QRgb value) { return QColor::fromRgba(value); }

ColorScheme lightScheme()
{
    ColorScheme s;
    s.isLight = true;
    s.primary = fromArgb(0xFFA855F7);
    s.onPrimary = fromArgb(0xFFFFFFFF);
    // The light containers are opaque pale tints with dark text colours, so they look the same on
    // any ground.
    s.primaryContainer = fromArgb(0xFFF3E8FF);
    s.onPrimaryContainer = fromArgb(0xFF6B21A8);
    s.secondary = fromArgb(0xFF06B6D4);
    s.onSecondary = fromArgb(0xFFFFFFFF);
    s.secondaryContainer = fromArgb(0xFFCFFAFE);
    s.onSecondaryContainer = fromArgb(0xFF155E75);
    s.tertiary = fromArgb(0xFFD946EF);
    s.onTertiary = fromArgb(0xFFFFFFFF);
    s.tertiaryContainer = fromArgb(0xFFFAE8FF);
    s.onTertiaryContainer = fromArgb(0xFF86198F);
    s.error = fromArgb(0xFFEF4444);
    s.onError = fromArgb(0xFFFFFFFF);
    s.errorContainer = fromArgb(0xFFFEE2E2);
    s.onErrorContainer = fromArgb(0xFF991B1B);
    s.surface = fromArgb(0xFFFFFFFF);
    s.onSurface = fromArgb(0xFF1A1A2E);
    s.surfaceContainerLow = fromArgb(0xFFFAFAFA);
    s.surfaceContainer = fromArgb(0xFFFFFFFF);
    s.surfaceContainerHigh = fromArgb(0xFFF8F8FC);
    s.surfaceContainerHighest = fromArgb(0xFFF3F4F6);
    s.onSurfaceVariant = fromArgb(0xFF4A4A6A);
    s.outline = fromArgb(0xFFE5E7EB);
    s.outlineVariant = fromArgb(0xFFF3F4F6);
    s.shadow = fromArgb(0xFF000000);
    s.scrim = fromArgb(0xFF000000);
    // The inverse pair swaps surface and onSurface of this scheme.
    s.inverseSurface = fromArgb(0xFF1A1A2E);
    s.onInverseSurface = fromArgb(0xFFFFFFFF);
    return s;
}

// Dark containers are the role colour at alpha 26/255.
ColorScheme darkScheme()
{
    ColorScheme s;
    s.isLight = false;
    s.primary = fromArgb(0xFFA855F7);
    s.onPrimary = fromArgb(0xFFFFFFFF);
    // Being translucent, this fill takes on the ground below it: over the dark surface, red
    // becomes about 19 + (168 - 19) * 26 / 255 = 34. The text colours on such containers are
    // therefore light ones.
    s.primaryContainer = fromArgb(0x1AA855F7);
    s.onPrimaryContainer = fromArgb(0xFFC084FC);
    s.secondary = fromArgb(0xFF06B6D4);
    s.onSecondary = fromArgb(0xFFFFFFFF);
    s.secondaryContainer = fromArgb(0x1A06B6D4);
    s.onSecondaryContainer = fromArgb(0xFF67E8F9);
    s.tertiary = fromArgb(0xFFD946EF);
    s.onTertiary = fromArgb(0xFFFFFFFF);
    s.tertiaryContainer = fromArgb(0x1AD946EF);
    s.onTertiaryContainer = fromArgb(0xFFF0ABFC);
    s.error = fromArgb(0xFFEF4444);
    s.onError = fromArgb(0xFFFFFFFF);
    s.errorContainer = fromArgb(0x1AEF4444);
    s.onErrorContainer = fromArgb(0xFFFCA5A5);
    // The surface lies between surfaceContainer and surfaceContainerHigh in brightness; from
    // surfaceContainerLow to surfaceContainerHighest the fills get steadily lighter.
    s.surface = fromArgb(0xFF131824);
    s.onSurface = fromArgb(0xFFFFFFFF);
    s.surfaceContainerLow = fromArgb(0xFF0E121C);
    s.surfaceContainer = fromArgb(0xFF111620);
    s.surfaceContainerHigh = fromArgb(0xFF181E2C);
    s.surfaceContainerHighest = fromArgb(0xFF1F2633);
    s.onSurfaceVariant = fromArgb(0xFF9CA3AF);
    // Both outlines are the onSurfaceVariant colour at reduced alpha, 77 of 255 here and 38 for
    // the variant, so lines adapt to the fill they cross.
    s.outline = fromArgb(0x4D9CA3AF);
    s.outlineVariant = fromArgb(0x269CA3AF);
    s.shadow = fromArgb(0xFF000000);
    s.scrim = fromArgb(0xFF000000);
    s.inverseSurface = fromArgb(0xFFE8ECF2);
    s.onInverseSurface = fromArgb(0xFF131824);
    return s;
}

} // namespace

const ColorScheme &ColorScheme::builtInLight()
{
    // A local static is initialised once, even with several threads calling, and the reference
    // stays valid until the program's static objects are destroyed.
    static const ColorScheme scheme = lightScheme();
    return scheme;
}

const ColorScheme &ColorScheme::builtInDark()
{
    static const ColorScheme scheme = darkScheme();
    return scheme;
}

} // namespace solvane::ui
