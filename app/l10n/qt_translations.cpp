/*
 * Swaps the translator for Qt's own texts and sets the layout direction to match the locale.
 */
#include "l10n/qt_translations.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace solvane::l10n {

namespace {
// Owned by the application object; the pointer only remembers which one to replace.
QPointer<QTranslator> &installedTranslator()
{
    static QPointer<QTranslator> translator;
    return translator;
}
} // namespace

bool applyQtLocale(const QLocale &locale)
{
    QPointer<QTranslator> &installed = installedTranslator();
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        // Deleting it clears the QPointer, so if the load below fails no stale translator is
        // remembered.
        delete installed;
    }

    auto *translator = new QTranslator(QCoreApplication::instance());
    const bool found = translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                                        QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (found) {
        QCoreApplication::installTranslator(translator);
        installed = translator;
    } else {
        delete translator;
    }
    // Set whether or not a translation was found, so a right-to-left language is laid out
    // correctly even while Qt's texts are not translated.
    QGuiApplication::setLayoutDirection(locale.textDirection());
    return found;
}

} // namespace solvane::l10n
