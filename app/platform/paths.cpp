/*
 * Works out the per-user folders and creates most of them when asked. A root held in rootOverride
 * goes before Qt's standard locations; it is looked up afresh for each folder but the
 * executable's, so overrideRoot changes later answers, not paths already handed out.
 */
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace solvane::platform {
namespace {

QString &rootOverride()
{
    // The environment is read once, at the first call; after that only overrideRoot changes the
    // root.
    static QString root = qEnvironmentVariable("SOLVANE_DATA_ROOT");
    return root;
}

QString ensured(const QString &path)
{
    QDir().mkpath(path);
    return path;
}

QString standardOr(QStandardPaths::StandardLocation location, const QString &fallbackSubdir)
{
    if (!rootOverride().isEmpty())
        return ensured(rootOverride() + QLatin1Char('/') + fallbackSubdir);
    // Qt answers an empty path when it can determine no location; "support" then becomes
    // .solvane/support in the home folder.
    QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty())
        path = QDir::homePath() + QLatin1String("/.solvane/") + fallbackSubdir;
    return ensured(path);
}

} // namespace

QString Paths::appSupportDir()
{
    return standardOr(QStandardPaths::AppDataLocation, QStringLiteral("support"));
}

QString Paths::documentsDir()
{
    if (!rootOverride().isEmpty())
        return ensured(rootOverride() + QLatin1String("/documents"));
    // The documents folder is shared with the user; keep ours in a subfolder.
    return ensured(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                   + QLatin1String("/Solvane"));
}

QString Paths::tempDir()
{
    if (!rootOverride().isEmpty())
        return ensured(rootOverride() + QLatin1String("/tmp"));
    return QDir::tempPath();
}

QString Paths::appTempDir()
{
    // With root /r this is /r/cache/tmp, apart from tempDir's /r/tmp.
    return ensured(standardOr(QStandardPaths::CacheLocation, QStringLiteral("cache")) + QLatin1String("/tmp"));
}

QString Paths::configDir()
{
    return standardOr(QStandardPaths::AppConfigLocation, QStringLiteral("config"));
}

QString Paths::preferencesFile() { return configDir() + QLatin1String("/preferences.json"); }

QString Paths::executableDir() { return QCoreApplication::applicationDirPath(); }

void Paths::overrideRoot(const QString &root) { rootOverride() = root; }

} // namespace solvane::platform
