#pragma once

#include "l10n/app_localizations.h"

#include <QLocale>

namespace solvane::l10n {

// The interface language of the whole process. The root application sets it on
// every rebuild, from the language setting or, when none is chosen, from
// systemAppLocale(); views read their texts through appL10n().

// Makes the supported locale that fits locale the current one (zh-HK gives zh,
// zh-TW gives zh-TW). A locale no table covers ends in English, never rejected.
void setAppLocale(const QLocale &locale);

// The current locale: always one of appSupportedLocales(). Until setAppLocale is
// called it is the one that fits the system's preferred languages.
QLocale appLocale();

// The table of the current locale.
const AppLocalizations &appL10n();

} // namespace solvane::l10n
