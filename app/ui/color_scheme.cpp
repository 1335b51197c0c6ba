#include "ui/color_scheme.h"

namespace solvane::ui {
namespace {

QColor argb(QRgb value) { return QColor::fromRgba(value); }

ColorScheme makeLight()
{
    ColorScheme s;
    s.isLight = true;
    s.primary = argb(0xFFA855F7);
    s.onPrimary = argb(0xFFFFFFFF);
    s.primaryContainer = argb(0xFFF3E8FF);
    s.onPrimaryContainer = argb(0xFF6B21A8);
    s.secondary = argb(0xFF06B6D4);
    s.onSecondary = argb(0xFFFFFFFF);
    s.secondaryContainer = argb(0xFFCFFAFE);
    s.onSecondaryContainer = argb(0xFF155E75);
    s.tertiary = argb(0xFFD946EF);
    s.onTertiary = argb(0xFFFFFFFF);
    s.tertiaryContainer = argb(0xFFFAE8FF);
    s.onTertiaryContainer = argb(0xFF86198F);
    s.error = argb(0xFFEF4444);
    s.onError = argb(0xFFFFFFFF);
    s.errorContainer = argb(0xFFFEE2E2);
    s.onErrorContainer = argb(0xFF991B1B);
    s.surface = argb(0xFFFFFFFF);
    s.onSurface = argb(0xFF1A1A2E);
    s.surfaceContainerLow = argb(0xFFFAFAFA);
    s.surfaceContainer = argb(0xFFFFFFFF);
    s.surfaceContainerHigh = argb(0xFFF8F8FC);
    s.surfaceContainerHighest = argb(0xFFF3F4F6);
    s.onSurfaceVariant = argb(0xFF4A4A6A);
    s.outline = argb(0xFFE5E7EB);
    s.outlineVariant = argb(0xFFF3F4F6);
    s.shadow = argb(0xFF000000);
    s.scrim = argb(0xFF000000);
    s.inverseSurface = argb(0xFF1A1A2E);
    s.onInverseSurface = argb(0xFFFFFFFF);
    return s;
}

// Dark containers are the role colour at alpha 26/255.
ColorScheme makeDark()
{
    ColorScheme s;
    s.isLight = false;
    s.primary = argb(0xFFA855F7);
    s.onPrimary = argb(0xFFFFFFFF);
    s.primaryContainer = argb(0x1AA855F7);
    s.onPrimaryContainer = argb(0xFFC084FC);
    s.secondary = argb(0xFF06B6D4);
    s.onSecondary = argb(0xFFFFFFFF);
    s.secondaryContainer = argb(0x1A06B6D4);
    s.onSecondaryContainer = argb(0xFF67E8F9);
    s.tertiary = argb(0xFFD946EF);
    s.onTertiary = argb(0xFFFFFFFF);
    s.tertiaryContainer = argb(0x1AD946EF);
    s.onTertiaryContainer = argb(0xFFF0ABFC);
    s.error = argb(0xFFEF4444);
    s.onError = argb(0xFFFFFFFF);
    s.errorContainer = argb(0x1AEF4444);
    s.onErrorContainer = argb(0xFFFCA5A5);
    s.surface = argb(0xFF131824);
    s.onSurface = argb(0xFFFFFFFF);
    s.surfaceContainerLow = argb(0xFF0E121C);
    s.surfaceContainer = argb(0xFF111620);
    s.surfaceContainerHigh = argb(0xFF181E2C);
    s.surfaceContainerHighest = argb(0xFF1F2633);
    s.onSurfaceVariant = argb(0xFF9CA3AF);
    s.outline = argb(0x4D9CA3AF);
    s.outlineVariant = argb(0x269CA3AF);
    s.shadow = argb(0xFF000000);
    s.scrim = argb(0xFF000000);
    s.inverseSurface = argb(0xFFE8ECF2);
    s.onInverseSurface = argb(0xFF131824);
    return s;
}

} // namespace

const ColorScheme &ColorScheme::builtInLight()
{
    static const ColorScheme scheme = makeLight();
    return scheme;
}

const ColorScheme &ColorScheme::builtInDark()
{
    static const ColorScheme scheme = makeDark();
    return scheme;
}

} // namespace solvane::ui
