#pragma once

#include <QLocale>
#include <QString>

#include <optional>

namespace solvane::settings {

// The locale for a stored language code, or none to follow the system.
// "zh_TW" gives Chinese (Taiwan); other codes of the sixteen give the language alone.
std::optional<QLocale> localeForLanguageSetting(const std::optional<QString> &code);

} // namespace solvane::settings
