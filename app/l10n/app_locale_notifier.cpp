#include "l10n/app_locale_notifier.h"

namespace solvane::l10n {

AppLocaleNotifier &AppLocaleNotifier::instance()
{
    static AppLocaleNotifier *notifier = new AppLocaleNotifier; // lives for the whole run
    return *notifier;
}

} // namespace solvane::l10n
