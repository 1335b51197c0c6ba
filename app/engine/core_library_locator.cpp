/*
 * Works out, relative to the executable and to the library holding this code, where the core
 * library and its data folder lie. The two base folders come first, and every candidate path is
 * built from them as cleaned text. The disk is asked again on each call, since no result is kept
 * between calls.
 */
#include "engine/core_library_locator.h"

#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace solvane::engine {
namespace {

// The assets folder, inside the application library's folder and inside the
// bundle's contents folder.
const QString kAssetsBinPath = QStringLiteral("Resources/assets/bin");
const QString kCoreDataFolder = QStringLiteral("core");

QString joined(const QString &dir, const QString &relative)
{
    return QDir::cleanPath(dir + QLatin1Char('/') + relative);
}

// Two levels above the executable file: the bundle's contents folder.
QString bundleContentsDir(const CoreLibraryLocations &locations)
{
    // cleanPath folds the ".." as text: "/A.app/Contents/MacOS" gives "/A.app/Contents".
    return joined(locations.executableDir, QStringLiteral(".."));
}

QString assetsBinDir(const CoreLibraryLocations &locations)
{
    return joined(locations.appLibraryDir, kAssetsBinPath);
}

QString appLibraryDirOfThisCode()
{
    Dl_info info{};
    // dladdr reports the loaded image that contains the given address, here a function of this
    // same code. It returns 0 when no image matches, and the executable's folder then stands in.
    if (dladdr(reinterpret_cast<const void *>(&coreLibraryFileName), &info) == 0 || !info.dli_fname)
        return platform::Paths::executableDir();
    return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
}

} // namespace

CoreLibraryLocations CoreLibraryLocations::current()
{
    return {platform::Paths::executableDir(), appLibraryDirOfThisCode()};
}

QString coreLibraryFileName()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("libvexcore.dylib");
#else
    return QStringLiteral("libvexcore.so");
#endif
}

QStringList coreLibrarySearchDirs(const CoreLibraryLocations &locations)
{
    return {
        joined(bundleContentsDir(locations), QStringLiteral("Frameworks")),
        assetsBinDir(locations),
        QDir::cleanPath(locations.executableDir),
    };
}

std::optional<QString> findCoreLibrary(const CoreLibraryLocations &locations)
{
    for (const QString &dir : coreLibrarySearchDirs(locations)) {
        // An empty executableDir leaves its own entry empty. Such an entry, or a relative one,
        // would make the check below depend on the working directory.
        if (dir.isEmpty() || QDir::isRelativePath(dir))
            continue;
        const QFileInfo candidate(dir + QLatin1Char('/') + coreLibraryFileName());
        // A folder that carries the library's name does not count as a match.
        if (candidate.isFile())
            return candidate.absoluteFilePath();
    }
    return std::nullopt;
}

QString coreDataDirectory(const CoreLibraryLocations &locations)
{
    const QString assets = assetsBinDir(locations);
    if (QFileInfo(assets).isDir())
        return assets;
    const QString bundleAssets = joined(bundleContentsDir(locations), kAssetsBinPath);
    if (QFileInfo(bundleAssets).isDir())
        return bundleAssets;
    // Last resort, returned without a check that the folder exists.
    return platform::Paths::appSupportDir() + QLatin1Char('/') + kCoreDataFolder;
}

} // namespace solvane::engine
