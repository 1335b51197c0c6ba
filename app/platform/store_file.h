#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>

namespace solvane::platform {

// A store file that could not be read, written or moved.
class StoreFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file the application keeps its own state in (the preferences, the
// connection history). Such a file is owner-only, replaced whole and
// atomically, and never overwritten once it could not be read: it is set
// aside as "<path>.unreadable-<time>" and reported. read, setAside and
// writeAtomically touch nothing but the file system and may run in a worker;
// the reports belong to the UI thread.
class StoreFile {
public:
    struct Contents {
        std::optional<QByteArray> bytes;    // the whole file; none when absent or unreadable
        std::optional<QString> unreadable; // why it could not be read
    };
    // Reads the file without blocking on what is no regular file (a FIFO);
    // a file larger than maxBytes is unreadable. An absent file gives neither.
    static Contents read(const QString &path, qint64 maxBytes = std::numeric_limits<qint64>::max());

    // Writes beside the file, syncs and renames over it, owner-only; throws StoreFileError.
    static void writeAtomically(const QString &path, const QByteArray &bytes);

    // Moves the file, whole, to a free "<path>.unreadable-<time>" name (owner
    // only) and answers that name; throws StoreFileError when it cannot be moved.
    static QString setAside(const QString &path);
    // Writes bytes to a free "<path>.unreadable-<time>" name and answers it.
    static QString keepAside(const QString &path, const QByteArray &bytes);

    // Logs "Unreadable <description> (<reason>) set aside as <aside>; starting
    // empty" under tag and queues the report for the hook.
    static void reportSetAside(const QString &tag, const QString &description, const QString &reason,
                               const QString &asidePath);

    // Logs and reports a file that could not be read nor set aside (error):
    // it stays where it is and is not written.
    static void reportLeftInPlace(const QString &tag, const QString &description, const QString &reason,
                                  const QString &error);

    // Receives the report of each file set aside; reports made before a hook
    // is installed are handed to it on installation.
    using UnreadableFileHook = std::function<void(const QString &report)>;
    static void setUnreadableFileHook(UnreadableFileHook hook);
    // Hands the queued reports to the hook, if one is installed.
    static void deliverReports();
};

} // namespace solvane::platform
