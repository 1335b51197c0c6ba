#pragma once

#include "ui/app_colors.h"
#include "ui/app_palette.h"
#include "ui/color_scheme.h"

#include <QtGlobal>

#include <functional>

class QWidget;

namespace solvane::ui {

// Light or dark as the user chose it: the theme setting, and for "system" the
// desktop's appearance. It does not look at the theme that was applied.
bool isLightTheme();
const AppPalette &appPalette();
// The brand colours and the colour scheme of the applied theme; before any
// theme was applied, the built-in ones for isLightTheme().
AppColors appColors();
ColorScheme appColorScheme();

// Pages switch to smaller paddings, radii and fonts below this window width.
constexpr qreal kCompactWidthLimit = 600;
bool isCompactWidth(qreal windowWidth);
bool isCompactWidth(const QWidget *widget);

// Calls onChange (by default: repaint the widget) whenever the setting, the
// desktop appearance or the applied theme changes, for as long as widget lives.
void followTheme(QWidget *widget, std::function<void()> onChange = {});

// Calls retranslate whenever the interface language changes, once the new
// texts are in force, for as long as widget lives: every view that shows
// translated texts takes them again this way, whether it is shown or kept
// alive behind another.
void followLocale(QWidget *widget, std::function<void()> retranslate);

// Mixed into page widgets: the theme values for the page.
class ThemeAccessMixin {
protected:
    bool pageIsLight() const { return isLightTheme(); }
    const AppPalette &pagePalette() const { return appPalette(); }
    ColorScheme appTheme() const { return appColorScheme(); }
    AppColors pageColors() const { return appColors(); }
};

} // namespace solvane::ui
