#pragma once

#include <QString>

namespace solvane::platform {

// Per-user directories of the application. Tests point them all below one
// temporary folder with overrideRoot.
class Paths {
public:
    static QString appSupportDir();   // application-support directory (state files, caches)
    static QString documentsDir();    // documents directory (crash logs)
    static QString tempDir();
    // The application's own folder for temporary files, never the shared
    // system one: only files here are the application's to clean up.
    static QString appTempDir();
    static QString configDir();
    static QString preferencesFile(); // the preferences store
    static QString executableDir();   // folder of the running program

    // Every directory above (but the executable's) lives below root from now on;
    // an empty root restores the per-user locations.
    static void overrideRoot(const QString &root);
};

} // namespace solvane::platform
