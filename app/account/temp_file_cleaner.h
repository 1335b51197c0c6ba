#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace solvane::account {

// Removes the application's stale temporary files, overwriting their bytes
// first. Only regular files directly in the application's own temporary
// folder are touched, and never through a link: another program's file, the
// target of a symbolic link, or a file a hard link shares is left as it is
// (a name with other names is only removed).
class TempFileCleaner {
public:
    static constexpr std::chrono::hours kMaxAge{24};

    static TempFileCleaner &instance();

    // The folder given, or the application's temporary folder. Never fails.
    QCoro::Task<> cleanupTempFiles();
    QCoro::Task<> cleanupTempFiles(QString directory);
    // Overwrites a regular file with random bytes, then zeros, and deletes it.
    // Never fails; a file it cannot overwrite, or that has other names, is
    // still deleted.
    QCoro::Task<> secureDeleteFile(QString path);
};

} // namespace solvane::account
