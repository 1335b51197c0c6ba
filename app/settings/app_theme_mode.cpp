/*
 * Converts the theme mode to and from its stored name, with dark as the outcome whenever nothing
 * else matches.
 */
#include "settings/app_theme_mode.h"

namespace solvane::settings {

QString themeModeName(AppThemeMode mode)
{
    switch (mode) {
    case AppThemeMode::light:
        return QStringLiteral("light");
    case AppThemeMode::system:
        return QStringLiteral("system");
    case AppThemeMode::dark:
        // Leaves for the return below, which also serves a value outside the enum, such as one
        // cast from 7.
        break;
    }
    return QStringLiteral("dark");
}

QString themeModeText(AppThemeMode mode) { return QStringLiteral("AppThemeMode.") + themeModeName(mode); }

AppThemeMode themeModeFromName(const QString &name)
{
    // The comparison is exact, so "Light" ends up as dark.
    if (name == QLatin1String("light"))
        return AppThemeMode::light;
    if (name == QLatin1String("system"))
        return AppThemeMode::system;
    return AppThemeMode::dark;
}

} // namespace solvane::settings
