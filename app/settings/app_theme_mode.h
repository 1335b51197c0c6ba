#pragma once

#include <QString>

namespace solvane::settings {

enum class AppThemeMode { light = 0, dark = 1, system = 2 };

// The stored form: "light", "dark" or "system".
QString themeModeName(AppThemeMode mode);
// "AppThemeMode.dark" and so on, as written to the log.
QString themeModeText(AppThemeMode mode);
// "light" and "system" map to their modes; every other text is dark.
AppThemeMode themeModeFromName(const QString &name);

} // namespace solvane::settings
