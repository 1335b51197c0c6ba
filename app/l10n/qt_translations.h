#pragma once

#include <QLocale>

namespace solvane::l10n {

// Makes Qt's own texts follow the interface language: installs Qt's translation of
// its standard dialog and button texts (qtbase_*.qm) for the locale in place of
// the one installed before, and lays the application out right to left for
// right-to-left languages. Answers whether Qt ships a translation for the locale;
// without one Qt's texts stay English. Call on the UI thread after the
// application object exists.
bool applyQtLocale(const QLocale &locale);

} // namespace solvane::l10n
