#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace solvane::platform {

// Lets the desktop open links of the application's scheme with this program:
// the user's desktop entry names the running executable and the scheme's
// MIME type, and becomes the scheme's handler only where none is set yet.
class UrlSchemeRegistration {
public:
    static constexpr QLatin1String kDesktopFileName{"solvane.desktop"};

    // The entry's text for the executable and the scheme.
    static QString desktopEntry(const QString &executable, const QString &scheme);
    // A path as one argument of the entry's Exec line: quoted only when it
    // holds characters outside letters, digits and /._+-.
    static QString quotedExecArgument(const QString &path);

    // Writes the entry into the user's applications folder and asks xdg-mime
    // for the default handler. Never fails; does nothing where there is no
    // freedesktop applications folder.
    static QCoro::Task<> registerScheme(QString scheme);
};

} // namespace solvane::platform
