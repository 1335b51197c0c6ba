/*
 * Decides the colours widgets draw with and tells them when to redraw. The setting picks light or
 * dark, and its system mode defers to the desktop. A current theme, when there is one, supplies
 * colours and scheme; the palette follows the light or dark choice alone.
 */
#include "shell/ui/theme_access.h"

#include "platform/appearance.h"
#include "shell/settings_service.h"
#include "shell/ui/app_theme.h"

#include <QWidget>

#include <cmath>

namespace solvane::shell {

bool isLightTheme()
{
    switch (SettingsService::instance().themeMode()) {
    case AppThemeMode::light:
        return true;
    case AppThemeMode::dark:
        return false;
    case AppThemeMode::system:
        break;
    }
    return platform::Appearance::instance().isLight();
}

const AppPalette &appPalette() { return paletteFor(isLightTheme()); }

AppColors appColors()
{
    const auto &theme = CurrentTheme::instance().theme();
    return theme ? theme->colors : AppColors::builtIn(isLightTheme());
}

ColorScheme appColorScheme()
{
    const auto &theme = CurrentTheme::instance().theme();
    return theme ? theme->scheme : ColorScheme::builtIn(isLightTheme());
}

bool isCompactWidth(qreal windowWidth) { return !std::isnan(windowWidth) && windowWidth < kCompactWidthLimit; }

// Measures the top-level window, not the widget itself; without a widget the answer is no.
bool isCompactWidth(const QWidget *widget)
{
    if (!widget)
        return false;
    return isCompactWidth(qreal(widget->window()->width()));
}

// The widget is the context of all three connections, so they end with it and the handler may
// capture it.
void followTheme(QWidget *widget, std::function<void()> onChange)
{
    auto handler = onChange ? std::move(onChange) : [widget] { widget->update(); };
    QObject::connect(&SettingsService::instance(), &SettingsService::changed, widget, handler);
    QObject::connect(&platform::Appearance::instance(), &platform::Appearance::changed, widget, handler);
    QObject::connect(&CurrentTheme::instance(), &CurrentTheme::changed, widget, handler);
}

} // namespace solvane::shell
