#pragma once

#include "settings/session_history.h"
#include "settings/session_record.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <stdexcept>

namespace solvane::settings {

// A change of the connection history that did not reach its file.
class SessionHistoryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The connection history in a file of its own, next to the preferences file,
// so that a write of any other preference never carries it: one compact JSON
// list of records, newest first, the form earlier versions stored under
// kStoredHistoryKey. The file is read once and every change rewrites it whole,
// both in a worker, one write after the other, atomically and owner-only. A
// file that cannot be read is set aside and never overwritten.
//
// The first load moves a history still stored under the old preference key
// into the file, as it stands, and only then removes the key, so a move cut
// short anywhere is done again, or finished, by the next start. A stored
// value that is no list is kept in a copy beside the file, never dropped.
class SessionHistoryStore : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kFileName = "connection_history.json";
    static constexpr const char *kStoredHistoryKey = "settings_connection_history_v1";
    // Far above 80 records of 1,000 access entries; a larger file is not ours.
    static constexpr qint64 kMaxFileBytes = 256LL * 1024 * 1024;

    explicit SessionHistoryStore(QString path, QObject *parent = nullptr);

    // The file beside the preferences file.
    static QString defaultPath();
    const QString &path() const { return m_path; }

    // Reads the file the first time it is called; later and concurrent calls
    // wait for that read. Never fails: what cannot be read is an empty history.
    QCoro::Task<> load();
    bool isLoaded() const { return m_state == State::loaded; }
    // The history as loaded and changed since; empty until loaded.
    const SessionHistory &history() const { return m_history; }

    // Each change waits for the load, applies itself to history() at once and
    // then waits for its write; a failed write throws SessionHistoryError and
    // leaves the change in history().
    QCoro::Task<> add(SessionRecord record);
    // false, and nothing written, when index is outside the records.
    QCoro::Task<bool> remove(int index);
    // false, and nothing written, when no record equals record.
    QCoro::Task<bool> remove(SessionRecord record);
    QCoro::Task<> clear();

Q_SIGNALS:
    // The first load has finished.
    void loaded();

private:
    enum class State { idle, loading, loaded };

    // Applies removal to history() once loaded and writes it when it removed anything.
    QCoro::Task<bool> removeWith(std::function<bool(SessionHistory &)> removal);
    QCoro::Task<> readFile();
    // fileHoldsHistory: the file was read, so a stored list is a leftover of
    // an earlier move and already in it.
    QCoro::Task<> moveStoredHistory(bool fileHoldsHistory);
    void removeStoredKey();
    // Writes history(); before, the list ahead of the change, is let go in the worker.
    QCoro::Task<> save(SessionHistory before);

    QString m_path;
    State m_state = State::idle;
    SessionHistory m_history;
    // Counts the changes, so that a write can tell whether it still holds the newest list.
    quint64 m_changes = 0;
    // False once an unreadable file could not be set aside: it is never overwritten.
    bool m_writable = true;
};

} // namespace solvane::settings
