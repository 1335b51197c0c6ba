#pragma once

#include "l10n/app_localizations.h"

#include <QList>
#include <QLocale>
#include <QStringList>

#include <stdexcept>

namespace solvane::l10n {

// Raised by lookupAppLocalizations for a language no table covers.
class UnsupportedLocaleError : public std::runtime_error {
public:
    explicit UnsupportedLocaleError(const QLocale &locale);
};

// The locales the interface offers, one per table: en, zh, zh-TW, ja, ko, ru, hi,
// es, pt, fr, de, ar, tr, vi, th, id.
const QList<QLocale> &appSupportedLocales();

// The language codes the tables cover (ar, de, en, ... zh). Regions are not part of it.
const QStringList &supportedLanguageCodes();

// True when a table covers the locale's language. QLocale has already replaced
// deprecated codes by their current form, so "in" arrives here as Indonesian.
bool isSupported(const QLocale &locale);

// The table for a locale: the regional table when there is one for the locale's
// language and region (only zh_TW), else the table of the language. Throws
// UnsupportedLocaleError when no table covers the language.
const AppLocalizations &lookupAppLocalizations(const QLocale &locale);

// Picks the supported locale that fits a list of preferred locales best, most
// preferred first: a locale whose language and region match a regional table wins
// at once; otherwise the first locale whose language is covered, unless the next
// preferred locale has the same language and matches a regional table. English
// when nothing fits.
QLocale resolveAppLocale(const QList<QLocale> &preferred);

// The user's preferred interface languages as the system reports them.
QList<QLocale> systemPreferredLocales();

// The supported locale that fits the system's preferred languages best.
QLocale systemAppLocale();

} // namespace solvane::l10n
