/*
 * Matches locales to the translation tables by comparing codes, either language and territory
 * ("zh_TW") or language alone ("zh"). The lists of locales and languages are derived from the
 * tables on first use and then kept. resolveAppLocale picks a supported locale from a list of
 * preferences and falls back to the first table, whereas lookupAppLocalizations takes one locale
 * and throws when its language has no table.
 */
#include "l10n/supported_locales.h"

#include <optional>

namespace solvane::l10n {

namespace {

const char *kUnsupportedHint =
    "This is likely an issue with the localizations generation tool. Please file an issue with a "
    "reproducible sample and the localization data that was used.";

QString languageCode(const QLocale &locale)
{
    return QLocale::languageToCode(locale.language());
}

QString regionalCode(const QLocale &locale)
{
    // Joined with an underscore because the codes of the tables are compared as plain strings.
    return languageCode(locale) + u'_' + QLocale::territoryToCode(locale.territory());
}

// Index of the table whose code equals code, if any.
std::optional<int> tableIndex(const QString &code)
{
    const auto &tables = AppLocalizations::tables();
    for (int i = 0; i < int(tables.size()); ++i) {
        if (code == QLatin1String(tables[i]->code()))
            return i;
    }
    return std::nullopt;
}

std::optional<int> regionalMatch(const QLocale &locale)
{
    if (locale.territory() == QLocale::AnyTerritory)
        return std::nullopt;
    return tableIndex(regionalCode(locale));
}

std::optional<int> languageMatch(const QLocale &locale)
{
    return tableIndex(languageCode(locale));
}

} // namespace

UnsupportedLocaleError::UnsupportedLocaleError(const QLocale &locale)
    : std::runtime_error(QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". %2")
                             .arg(locale.name(), QLatin1String(kUnsupportedHint))
                             .toStdString())
{
}

const QList<QLocale> &appSupportedLocales()
{
    // Keeps the order of the tables, one entry for each, so that an index from tableIndex is valid
    // here too; resolveAppLocale relies on that.
    static const QList<QLocale> locales = [] {
        QList<QLocale> list;
        for (const AppLocalizations *table : AppLocalizations::tables())
            list.append(QLocale(QLatin1String(table->code())));
        return list;
    }();
    return locales;
}

const QStringList &supportedLanguageCodes()
{
    static const QStringList codes = [] {
        QStringList list;
        for (const AppLocalizations *table : AppLocalizations::tables()) {
            // Takes the part before the underscore: "zh_TW" gives "zh", which is then listed once
            // although two tables share it.
            const QString language = QString::fromLatin1(table->code()).section(u'_', 0, 0);
            if (!list.contains(language))
                list.append(language);
        }
        list.sort();
        return list;
    }();
    return codes;
}

bool isSupported(const QLocale &locale)
{
    return supportedLanguageCodes().contains(languageCode(locale));
}

const AppLocalizations &lookupAppLocalizations(const QLocale &locale)
{
    // The region has to be tried first: by language alone zh_TW would end at the table for "zh".
    std::optional<int> index = regionalMatch(locale);
    if (!index)
        index = languageMatch(locale);
    if (!index)
        throw UnsupportedLocaleError(locale);
    return *AppLocalizations::tables()[*index];
}

QLocale resolveAppLocale(const QList<QLocale> &preferred)
{
    for (qsizetype i = 0; i < preferred.size(); ++i) {
        if (const auto exact = regionalMatch(preferred[i]))
            return appSupportedLocales()[*exact];
        const auto language = languageMatch(preferred[i]);
        // A language without a table is passed over, so Dutch followed by French gives French.
        if (!language)
            continue;
        // A later locale of the same language may still name a regional table
        // (zh-HK followed by zh-TW); only that one may take precedence.
        const bool nextSameLanguage = i + 1 < preferred.size()
                                      && preferred[i + 1].language() == preferred[i].language();
        // Only the direct neighbour counts: zh-HK, en, zh-TW gives zh, because English stands
        // between the two.
        if (nextSameLanguage) {
            if (const auto exact = regionalMatch(preferred[i + 1]))
                return appSupportedLocales()[*exact];
        }
        return appSupportedLocales()[*language];
    }
    // Also the answer for an empty list. It depends on the order of the tables, whose first entry
    // is the fallback.
    return appSupportedLocales().front();
}

QList<QLocale> systemPreferredLocales()
{
    QList<QLocale> locales;
    const QStringList languages = QLocale::system().uiLanguages();
    for (const QString &tag : languages)
        locales.append(QLocale(tag));
    return locales;
}

QLocale systemAppLocale()
{
    return resolveAppLocale(systemPreferredLocales());
}

} // namespace solvane::l10n
