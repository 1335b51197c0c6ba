/*
 * Builds the two fixed palettes as plain values. Each function sets every role of ColorScheme
 * itself and returns a fresh copy, so a role added to the struct must be filled in both.
 */
#include "shell/color_scheme.h"

namespace solvane::shell {
namespace {

QColor withAlpha(QRgb rgb, int alpha)
{
    // fromRgb ignores alpha bits in the number and starts opaque, so the argument alone sets the
    // opacity.
    QColor color = QColor::fromRgb(rgb);
    color.setAlpha(alpha);
    return color;
}

// Out of 255, so roughly 10% opacity.
constexpr int kDarkContainerAlpha = 26;

} // namespace

ColorScheme builtInLightScheme()
{
    ColorScheme scheme;
    scheme.light = true;
    scheme.primary = QColor(0xA855F7);
    scheme.onPrimary = QColor(0xFFFFFF);
    scheme.primaryContainer = QColor(0xF3E8FF);
    scheme.onPrimaryContainer = QColor(0x6B21A8);
    scheme.secondary = QColor(0x06B6D4);
    scheme.tertiary = QColor(0xD946EF);
    scheme.error = QColor(0xEF4444);
    scheme.surface = QColor(0xFFFFFF);
    scheme.onSurface = QColor(0x1A1A2E);
    return scheme;
}

ColorScheme builtInDarkScheme()
{
    ColorScheme scheme;
    scheme.light = false;
    scheme.primary = QColor(0xA855F7);
    scheme.onPrimary = QColor(0xFFFFFF);
    // Translucent, so the result depends on what lies beneath: over this scheme's surface (19, 24,
    // 36) it comes out near (34, 30, 58).
    scheme.primaryContainer = withAlpha(0xA855F7, kDarkContainerAlpha);
    scheme.onPrimaryContainer = QColor(0xC084FC);
    scheme.secondary = QColor(0x06B6D4);
    scheme.tertiary = QColor(0xD946EF);
    scheme.error = QColor(0xEF4444);
    scheme.surface = QColor(0x131824);
    scheme.onSurface = QColor(0xFFFFFF);
    return scheme;
}

} // namespace solvane::shell
