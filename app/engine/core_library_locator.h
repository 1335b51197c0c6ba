#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace solvane::engine {

// Where the running program and the application library sit; the core
// library and its data directory are looked for relative to them.
struct CoreLibraryLocations {
    QString executableDir;
    QString appLibraryDir; // folder of the application library itself

    static CoreLibraryLocations current();
};

// "libvexcore.dylib" on macOS, "libvexcore.so" elsewhere.
QString coreLibraryFileName();

// The folders searched for the core library, first match wins: the bundle's
// Frameworks folder (beside the executable's folder), the assets folder inside
// the application library's resources, and the executable's own folder. Never the working directory, and never the
// system's library search: a library dropped there must not run in-process.
QStringList coreLibrarySearchDirs(const CoreLibraryLocations &locations);

// Full path of the core library, or none.
std::optional<QString> findCoreLibrary(const CoreLibraryLocations &locations = CoreLibraryLocations::current());

// The folder handed to the core at set-up (it keeps its log below it): the
// assets folder of the application library when it exists, else the bundle's
// resources assets folder when that exists, else a folder in the per-user
// application-support directory.
QString coreDataDirectory(const CoreLibraryLocations &locations = CoreLibraryLocations::current());

} // namespace solvane::engine
