#pragma once

#include <QColor>

namespace solvane::shell {

// The main colour roles the application paints with.
struct ColorScheme {
    bool light = false;
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor tertiary;
    QColor error;
    QColor surface;
    QColor onSurface;
};

// The built-in schemes, used while the provider's branding gives none.
ColorScheme builtInLightScheme();
ColorScheme builtInDarkScheme();

} // namespace solvane::shell
