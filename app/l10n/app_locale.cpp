#include "l10n/app_locale.h"

#include "l10n/app_locale_notifier.h"
#include "l10n/supported_locales.h"

#include <optional>

namespace solvane::l10n {

namespace {

struct CurrentLocale {
    QLocale locale;
    const AppLocalizations *table;
};

// Read and written on the UI thread only.
std::optional<CurrentLocale> &current()
{
    static std::optional<CurrentLocale> state;
    return state;
}

const CurrentLocale &currentOrSystem()
{
    if (!current())
        setAppLocale(systemAppLocale());
    return *current();
}

} // namespace

void setAppLocale(const QLocale &locale)
{
    const QLocale resolved = resolveAppLocale({locale});
    const AppLocalizations *table = &lookupAppLocalizations(resolved);
    // Nothing can show a text of a table before the first one is chosen.
    const bool newTable = current() && current()->table != table;
    current() = CurrentLocale{resolved, table};
    if (newTable)
        Q_EMIT AppLocaleNotifier::instance().changed();
}

QLocale appLocale()
{
    return currentOrSystem().locale;
}

const AppLocalizations &appL10n()
{
    return *currentOrSystem().table;
}

} // namespace solvane::l10n
