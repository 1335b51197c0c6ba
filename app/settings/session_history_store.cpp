#include "settings/session_history_store.h"

#include "platform/paths.h"
#include "platform/preferences_store.h"
#include "platform/store_file.h"
#include "util/json.h"
#include "util/logger.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <exception>
#include <optional>

namespace solvane::settings {
namespace {

using platform::StoreFile;

const QString kSessionHistoryStoreTag = QStringLiteral("SettingsService");
const QString kHistoryFileDescription = QStringLiteral("connection history file");
const QString kStoredHistoryDescription = QStringLiteral("connection history stored in the preferences");

// How long quitting waits for history writes still queued or running.
constexpr int kHistoryWritesAtQuitWaitMs = 5000;

// One worker for every read and write of history files: they run in the order
// they were asked for, so the newest list is the one that stays.
QThreadPool &historyFileWorker()
{
    // Never destroyed, so that a write that cannot finish never holds the
    // process up; quitting gives the writes asked for until then a while to
    // finish (the record of a connection closed on the way out among them).
    static QThreadPool *worker = [] {
        auto *pool = new QThreadPool;
        pool->setMaxThreadCount(1);
        if (QCoreApplication *app = QCoreApplication::instance()) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, pool,
                             [pool] { pool->waitForDone(kHistoryWritesAtQuitWaitMs); });
        }
        return pool;
    }();
    return *worker;
}

QString errorText(const std::exception &error) { return QString::fromUtf8(error.what()); }

struct HistoryFileRead {
    std::optional<SessionHistory> history; // none when absent or unreadable
    std::optional<QString> unreadable;     // why the file could not be read
    std::optional<QString> asidePath;      // where it was set aside
    std::optional<QString> asideError;     // why it could not be set aside
};

HistoryFileRead readHistoryFile(const QString &path)
{
    HistoryFileRead read;
    try {
        const StoreFile::Contents contents = StoreFile::read(path, SessionHistoryStore::kMaxFileBytes);
        if (!contents.bytes && !contents.unreadable)
            return read;
        if (contents.bytes && contents.bytes->trimmed().isEmpty())
            return read; // holds nothing to lose: as good as absent
        if (contents.bytes)
            read.history = SessionHistory::fromJsonText(contents.bytes->toStdString());
        if (read.history) {
            read.history->records(); // made here rather than on the UI thread
            return read;
        }
        read.unreadable = contents.unreadable.value_or(QStringLiteral("not a JSON list"));
        read.asidePath = StoreFile::setAside(path);
    } catch (const std::exception &error) {
        if (!read.unreadable)
            read.unreadable = errorText(error);
        read.asideError = errorText(error);
    }
    return read;
}

struct StoredHistoryMove {
    std::optional<SessionHistory> history; // the stored list, when it could be read
    std::optional<QString> unreadable;     // why the stored value is no list
    std::optional<QString> asidePath;      // where the unreadable value was kept
    std::optional<QString> error;          // what kept the value from its new place
};

// Moves the value stored under the old key to the file, as it stands, or when
// it is no list, to a copy beside the file. When the file already holds the
// history (a move cut short after it), a readable list is not written again.
StoredHistoryMove moveStoredValue(const QString &path, const QVariant &stored, bool fileHoldsHistory)
{
    StoredHistoryMove move;
    try {
        const bool isText = stored.typeId() == QMetaType::QString;
        const QByteArray text =
            isText ? stored.toString().toUtf8() : util::dumpJson(util::variantToJson(stored)).toUtf8();
        if (isText && text.trimmed().isEmpty())
            return move;
        if (isText)
            move.history = SessionHistory::fromJsonText(text.toStdString());
        if (!move.history) {
            move.unreadable = isText ? QStringLiteral("not a JSON list") : QStringLiteral("not a text");
            move.asidePath = StoreFile::keepAside(path, text);
        } else if (!fileHoldsHistory) {
            StoreFile::writeAtomically(path, text);
            move.history->records();
        }
    } catch (const std::exception &error) {
        move.error = errorText(error);
    }
    return move;
}

struct HistoryFileWrite {
    SessionHistory history; // the list written, its records made
    std::optional<QString> error;
};

// before: the list as it was before the change; its records, copies with
// whole access logs, are let go here rather than on the UI thread.
HistoryFileWrite writeHistoryFile(const QString &path, const SessionHistory &history, SessionHistory before)
{
    before = SessionHistory();
    HistoryFileWrite write{history, std::nullopt};
    try {
        StoreFile::writeAtomically(path, history.toJsonText());
        write.history.records();
    } catch (const std::exception &error) {
        write.error = errorText(error);
    }
    return write;
}

} // namespace

SessionHistoryStore::SessionHistoryStore(QString path, QObject *parent)
    : QObject(parent)
    , m_path(std::move(path))
{
}

QString SessionHistoryStore::defaultPath()
{
    return QFileInfo(platform::Paths::preferencesFile()).absolutePath() + QLatin1Char('/') + QLatin1String(kFileName);
}

QCoro::Task<> SessionHistoryStore::load()
{
    if (m_state == State::loaded)
        co_return;
    if (m_state == State::loading) {
        co_await qCoro(this, &SessionHistoryStore::loaded);
        co_return;
    }
    m_state = State::loading;
    QPointer<SessionHistoryStore> self(this);
    try {
        co_await readFile();
    } catch (const std::exception &error) {
        // Whatever went wrong, the waiters get the history as far as it came.
        util::logLine(kSessionHistoryStoreTag, QStringLiteral("Connection history not loaded: ") + errorText(error));
    }
    if (!self)
        co_return;
    m_state = State::loaded;
    Q_EMIT loaded();
}

QCoro::Task<> SessionHistoryStore::readFile()
{
    QPointer<SessionHistoryStore> self(this);
    HistoryFileRead read = co_await QtConcurrent::run(&historyFileWorker(), readHistoryFile, m_path);
    if (!self)
        co_return;
    if (read.asidePath) {
        StoreFile::reportSetAside(kSessionHistoryStoreTag, kHistoryFileDescription, *read.unreadable, *read.asidePath);
    } else if (read.unreadable) {
        // What cannot be moved out of the way is not written over either.
        m_writable = false;
        StoreFile::reportLeftInPlace(kSessionHistoryStoreTag, kHistoryFileDescription, *read.unreadable,
                                     read.asideError.value_or(QString()));
    }
    StoreFile::deliverReports();
    const bool fileHoldsHistory = read.history.has_value();
    if (read.history)
        m_history = std::move(*read.history);
    if (m_writable)
        co_await moveStoredHistory(fileHoldsHistory);
}

QCoro::Task<> SessionHistoryStore::moveStoredHistory(bool fileHoldsHistory)
{
    std::optional<QVariant> stored;
    try {
        stored = platform::PreferencesStore::instance().value(QString::fromLatin1(kStoredHistoryKey));
    } catch (const platform::PreferencesError &) {
        co_return; // no preferences, nothing stored in them
    }
    if (!stored)
        co_return;
    QPointer<SessionHistoryStore> self(this);
    StoredHistoryMove move =
        co_await QtConcurrent::run(&historyFileWorker(), moveStoredValue, m_path, *stored, fileHoldsHistory);
    if (!self)
        co_return;
    if (move.asidePath) {
        StoreFile::reportSetAside(kSessionHistoryStoreTag, kStoredHistoryDescription, *move.unreadable,
                                  *move.asidePath);
        StoreFile::deliverReports();
    }
    if (move.error) {
        // The key stays; the next start tries again.
        util::logLine(kSessionHistoryStoreTag,
                      QStringLiteral("Connection history not moved out of the preferences: ") + *move.error);
        if (move.history && !fileHoldsHistory)
            m_history = std::move(*move.history);
        co_return;
    }
    if (move.history && !fileHoldsHistory)
        m_history = std::move(*move.history);
    removeStoredKey();
}

void SessionHistoryStore::removeStoredKey()
{
    try {
        platform::PreferencesStore::instance().remove(QString::fromLatin1(kStoredHistoryKey));
    } catch (const platform::PreferencesError &error) {
        util::logLine(kSessionHistoryStoreTag,
                      QStringLiteral("Moved connection history left in the preferences: ") + errorText(error));
    }
}

QCoro::Task<> SessionHistoryStore::add(SessionRecord record)
{
    QPointer<SessionHistoryStore> self(this);
    co_await load();
    if (!self)
        co_return;
    SessionHistory before = m_history;
    m_history.add(std::move(record));
    ++m_changes;
    co_await save(std::move(before));
}

// Each removal is named before it is awaited: GCC 12 mishandles a lambda made
// within the co_await expression (a use after free under ASan).
QCoro::Task<bool> SessionHistoryStore::remove(int index)
{
    std::function<bool(SessionHistory &)> removal = [index](SessionHistory &history) { return history.remove(index); };
    const bool removed = co_await removeWith(std::move(removal));
    co_return removed;
}

QCoro::Task<bool> SessionHistoryStore::remove(SessionRecord record)
{
    // record lives in this frame until the removal is done.
    std::function<bool(SessionHistory &)> removal = [&record](SessionHistory &history) {
        return history.remove(record);
    };
    const bool removed = co_await removeWith(std::move(removal));
    co_return removed;
}

QCoro::Task<bool> SessionHistoryStore::removeWith(std::function<bool(SessionHistory &)> removal)
{
    QPointer<SessionHistoryStore> self(this);
    co_await load();
    if (!self)
        co_return false;
    SessionHistory before = m_history;
    if (!removal(m_history))
        co_return false;
    ++m_changes;
    co_await save(std::move(before));
    co_return true;
}

QCoro::Task<> SessionHistoryStore::clear()
{
    QPointer<SessionHistoryStore> self(this);
    co_await load();
    if (!self)
        co_return;
    SessionHistory before = m_history;
    m_history.clear();
    ++m_changes;
    co_await save(std::move(before));
}

QCoro::Task<> SessionHistoryStore::save(SessionHistory before)
{
    if (!m_writable) {
        throw SessionHistoryError("the unreadable connection history file " + m_path.toStdString() +
                                  " is left as it is");
    }
    const quint64 change = m_changes;
    QPointer<SessionHistoryStore> self(this);
    HistoryFileWrite written =
        co_await QtConcurrent::run(&historyFileWorker(), writeHistoryFile, m_path, m_history, std::move(before));
    if (!self)
        co_return;
    if (written.error)
        throw SessionHistoryError(written.error->toStdString());
    // The same list, with its records made in the worker, unless it changed meanwhile.
    if (change == m_changes)
        m_history = std::move(written.history);
}

} // namespace solvane::settings
