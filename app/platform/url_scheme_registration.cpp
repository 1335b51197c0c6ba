/*
 * Writes a desktop entry that launches the running executable for links of a scheme, then makes it
 * the default handler if the desktop names none. Each step depends on the one before, and a
 * failure ends the registration quietly. The entry's text is built apart from the writing, with
 * the executable's path quoted for the Exec line.
 */
#include "platform/url_scheme_registration.h"

#include "platform/process_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace solvane::platform {
namespace {

// Applies to each xdg-mime call separately, so the query and the change may together take twice as
// long.
constexpr std::chrono::milliseconds kXdgMimeLimit{5000};

QString schemeMimeType(const QString &scheme) { return QStringLiteral("x-scheme-handler/") + scheme; }

} // namespace

QString UrlSchemeRegistration::quotedExecArgument(const QString &path)
{
    // A plain path stays as it is: simple launchers take the Exec line's
    // first word without reading quotes.
    const auto isPlain = [](QChar c) {
        // The ranges are plain ASCII, so a path with accented letters is quoted.
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
               QStringView(u"/._+-").contains(c);
    };
    // all_of is true for an empty range, so the empty path is tested apart and comes out as a pair
    // of quotes.
    if (!path.isEmpty() && std::all_of(path.begin(), path.end(), isPlain))
        return path;
    // Desktop entry quoting: double quotes around, with ", `, $ and \ escaped
    // by a backslash; the value's own backslashes are then doubled as a string.
    QString quoted;
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // This must follow the loop, so that the added backslashes are doubled too: a$b becomes a\$b
    // in the loop and a\\$b here, while a lone backslash ends up as four.
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString UrlSchemeRegistration::desktopEntry(const QString &executable, const QString &scheme)
{
    // arg() fills only numbered markers, so %u stays in the text for the launcher to replace with
    // the link.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Solvane\n"
                          "Exec=%1 %u\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "MimeType=%2;\n")
        .arg(quotedExecArgument(executable), schemeMimeType(scheme));
}

QCoro::Task<> UrlSchemeRegistration::registerScheme(QString scheme)
{
#if defined(Q_OS_LINUX)
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        co_return;
    // The entry is rewritten on each call, so it follows an executable that has moved; QSaveFile
    // keeps a half-written entry from replacing a good one.
    QSaveFile file(folder + QLatin1Char('/') + kDesktopFileName);
    if (!file.open(QIODevice::WriteOnly))
        co_return;
    file.write(desktopEntry(QCoreApplication::applicationFilePath(), scheme).toUtf8());
    if (!file.commit())
        co_return;

    ProcessRunner &runner = ProcessRunner::instance();
    const QString xdgMime = QStringLiteral("xdg-mime");
    const QStringList query{QStringLiteral("query"), QStringLiteral("default"), schemeMimeType(scheme)};
    QCoro::Task<ProcessResult> asking = runner.run(xdgMime, query, kXdgMimeLimit);
    const ProcessResult current = co_await std::move(asking);
    // Any name in the output is a handler already chosen, possibly this entry, and is kept. A
    // failed query also stops here, since it does not show that the scheme is free.
    if (!current.succeeded() || !current.standardOutput.trimmed().isEmpty())
        co_return;
    const QStringList makeDefault{QStringLiteral("default"), QString(kDesktopFileName), schemeMimeType(scheme)};
    QCoro::Task<ProcessResult> setting = runner.run(xdgMime, makeDefault, kXdgMimeLimit);
    // The result is dropped: if the change fails, the entry stays in place without being the
    // default.
    co_await std::move(setting);
#else
    Q_UNUSED(scheme);
    co_return;
#endif
}

} // namespace solvane::platform
