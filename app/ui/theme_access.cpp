/*
 * Decides between light and dark, hands out matching colours and subscribes widgets to changes.
 * The setting decides first, and the desktop appearance only for the system choice. appPalette()
 * follows that answer, while appColors() and appColorScheme() prefer the applied theme and use the
 * answer only as a fallback.
 */
#include "ui/theme_access.h"

#include "l10n/app_locale_notifier.h"
#include "platform/appearance.h"
#include "settings/settings_service.h"
#include "ui/app_theme.h"

#include <QWidget>

#include <cmath>

namespace solvane::ui {

bool isLightTheme()
{
    switch (settings::SettingsService::instance().themeMode()) {
    case settings::AppThemeMode::light:
        return true;
    case settings::AppThemeMode::dark:
        return false;
    case settings::AppThemeMode::system:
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

// The limit itself is not compact: 599.5 is, 600 is not, and neither is NaN.
bool isCompactWidth(qreal windowWidth) { return !std::isnan(windowWidth) && windowWidth < kCompactWidthLimit; }

bool isCompactWidth(const QWidget *widget)
{
    if (!widget)
        return false;
    // Measures the top-level window, so a narrow widget in a wide window is not compact.
    return isCompactWidth(qreal(widget->window()->width()));
}

void followTheme(QWidget *widget, std::function<void()> onChange)
{
    auto handler = onChange ? std::move(onChange) : [widget] { widget->update(); };
    // With widget as context, Qt drops these connections when it is destroyed, so the default
    // handler's raw pointer is not used after that.
    QObject::connect(&settings::SettingsService::instance(), &settings::SettingsService::changed, widget, handler);
    QObject::connect(&platform::Appearance::instance(), &platform::Appearance::changed, widget, handler);
    QObject::connect(&CurrentTheme::instance(), &CurrentTheme::changed, widget, handler);
}

void followLocale(QWidget *widget, std::function<void()> retranslate)
{
    QObject::connect(&l10n::AppLocaleNotifier::instance(), &l10n::AppLocaleNotifier::changed, widget,
                     std::move(retranslate));
}

} // namespace solvane::ui
