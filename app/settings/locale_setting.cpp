/*
 * Turns a stored language code into a locale by exact match against a fixed list, and gives none
 * for a missing or unlisted code.
 */
#include "settings/locale_setting.h"

#include <QStringList>

namespace solvane::settings {

std::optional<QLocale> localeForLanguageSetting(const std::optional<QString> &code)
{
    if (!code)
        return std::nullopt;
    // Tested before the list, which lacks "zh_TW" and would turn it away.
    if (*code == QLatin1String("zh_TW"))
        return QLocale(QLocale::Chinese, QLocale::Taiwan);
    static const QStringList languages = {
        QStringLiteral("en"), QStringLiteral("zh"), QStringLiteral("ja"), QStringLiteral("ko"),
        QStringLiteral("ru"), QStringLiteral("hi"), QStringLiteral("es"), QStringLiteral("pt"),
        QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("ar"), QStringLiteral("tr"),
        QStringLiteral("vi"), QStringLiteral("th"), QStringLiteral("id"),
    };
    // Case and form count: "EN" and "en_US" both give none.
    if (!languages.contains(*code))
        return std::nullopt;
    // QLocale("zh") would pick a region; the language alone is what is meant.
    return QLocale(QLocale(*code).language(), QLocale::AnyTerritory);
}

} // namespace solvane::settings
