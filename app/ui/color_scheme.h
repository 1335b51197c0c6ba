#pragma once

#include <QColor>

namespace solvane::ui {

// The colour roles of a theme (the Material 3 naming the pages use).
struct ColorScheme {
    bool isLight = false;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface;
    QColor surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest;
    QColor onSurfaceVariant, outline, outlineVariant;
    QColor shadow, scrim;
    QColor inverseSurface, onInverseSurface;

    bool operator==(const ColorScheme &) const = default;

    // The schemes used while no brand is loaded.
    static const ColorScheme &builtInLight();
    static const ColorScheme &builtInDark();
    static const ColorScheme &builtIn(bool isLight) { return isLight ? builtInLight() : builtInDark(); }
};

} // namespace solvane::ui
