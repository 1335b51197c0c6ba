// The connection history's own file: the move out of the preferences, a move
// cut short, a file that cannot be read, and a kill in the middle of a write.

#include "platform/paths.h"
#include "platform/preferences_store.h"
#include "platform/store_file.h"
#include "settings/session_history.h"
#include "settings/session_history_store.h"
#include "support/test_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

using namespace solvane;
using settings::SessionHistory;
using settings::SessionHistoryStore;
using settings::SessionRecord;
using util::Json;

namespace {

const QString kStoredKey = QString::fromLatin1(SessionHistoryStore::kStoredHistoryKey);

// Only the node differs between entries, so the tests tell them apart and check their order by it.
Json storedEntry(const std::string &node)
{
    return Json{{"date", "2024-05-01T09:30:00.000"}, {"node", node}, {"uploadMb", 1.0}, {"downloadMb", 2.0},
                {"durationSeconds", 3}};
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // A file that is missing or can't be opened reads as empty bytes, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failed assertion leaves only this helper; the test that called it goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

mode_t fileMode(const QString &path)
{
    struct stat info {};
    // lstat looks at the path itself without opening it, so it neither follows a link nor blocks
    // on a FIFO. The result holds the type bits as well as the permissions, hence the 07777 mask
    // where only permissions are compared. A path that can't be examined gives 0.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

SessionRecord recordOf(const QString &node, int number = 0)
{
    SessionRecord made;
    made.date = QDateTime(QDate(2024, 6, 1), QTime(8, 0));
    made.node = node;
    made.durationSeconds = number;
    return made;
}

QStringList nodesOf(const QList<SessionRecord> &records)
{
    QStringList nodes;
    for (const SessionRecord &shown : records)
        nodes << shown.node;
    return nodes;
}

// The reports of files set aside, while it lives.
class ReportCapture : public QStringList {
public:
    ReportCapture()
    {
        // The hook holds a pointer to this object, which is why copying is ruled out. There is one
        // hook for the process, so a second capture would take the reports away from the first.
        platform::PreferencesStore::setUnreadableFileHook([this](const QString &report) { append(report); });
    }
    // The hook goes before the list it appends to is destroyed.
    ~ReportCapture() { platform::PreferencesStore::setUnreadableFileHook({}); }
    ReportCapture(const ReportCapture &) = delete;
    ReportCapture &operator=(const ReportCapture &) = delete;
};

class SessionHistoryStoreTest : public test::IsolatedEnvironment {
protected:
    // A start of the program over the history file at path.
    QStringList startAndShow(const QString &path)
    {
        // A new store for each call, so nothing is remembered from an earlier start: what it shows
        // came from the file or from the stored key.
        SessionHistoryStore store(path);
        test::runTask(store.load());
        return nodesOf(store.history().records());
    }
    QString historyPath() const { return SessionHistoryStore::defaultPath(); }
    // The history file of a start in a folder of its own, named by label.
    QString historyPathIn(const QString &label) const
    {
        // A folder for each case keeps the files set aside by one case out of the count of the
        // next.
        const QString folder = root() + "/" + label;
        EXPECT_TRUE(QDir().mkpath(folder));
        return folder + "/" + SessionHistoryStore::kFileName;
    }
    QStringList asideFiles(const QString &path) const
    {
        // QDir::System is needed for the FIFO case, since QDir otherwise leaves special files out
        // of the listing.
        return QDir(QFileInfo(path).path())
            .entryList({QFileInfo(path).fileName() + ".unreadable-*"}, QDir::AllEntries | QDir::System);
    }
};

TEST_F(SessionHistoryStoreTest, TheStoredHistoryIsMovedOnceAndTheNextStartFindsItMoved)
{
    const QString stored = util::dumpJson(Json::array({storedEntry("newest"), storedEntry("older")}));
    preferences().setString(kStoredKey, stored);
    // An unrelated setting, to show that taking the history key out leaves the other preferences
    // alone.
    preferences().setString("settings_theme", "light");

    EXPECT_EQ(startAndShow(historyPath()), (QStringList{"newest", "older"}));
    EXPECT_EQ(readBytes(historyPath()), stored.toUtf8()) << "moved as it stood";
    EXPECT_EQ(fileMode(historyPath()) & 07777, 0600u);
    EXPECT_FALSE(preferences().contains(kStoredKey));
    // Looks at the preferences file on disk too, because the store's own answer would not show
    // text left behind there.
    EXPECT_FALSE(readBytes(platform::Paths::preferencesFile()).contains("newest"));
    EXPECT_EQ(preferences().getString("settings_theme"), QString("light"));

    // The key is gone by now, so this second start can get its records only from the file.
    EXPECT_EQ(startAndShow(historyPath()), (QStringList{"newest", "older"}));
    EXPECT_EQ(readBytes(historyPath()), stored.toUtf8());
    EXPECT_FALSE(preferences().contains(kStoredKey));
}

TEST_F(SessionHistoryStoreTest, AMoveCutShortIsFinishedByTheNextStart)
{
    const QString stored = util::dumpJson(Json::array({storedEntry("b"), storedEntry("a")}));
    // After the move a session was added; then the program died before the key went.
    const QByteArray fileAfterTheMove = QByteArray::fromStdString(
        Json::array({storedEntry("c"), storedEntry("b"), storedEntry("a")}).dump());
    struct Case {
        const char *label;
        // No value means that no history file exists when the program starts.
        std::optional<QByteArray> file;
        QStringList shown;
    };
    // In the second case the file has "c", which the key's older list lacks. The file has to win
    // over the key, or the session added after the move would be lost.
    const std::vector<Case> cases{
        {"killed before the file was written", std::nullopt, {"b", "a"}},
        {"killed before the key was removed", fileAfterTheMove, {"c", "b", "a"}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.label);
        const QString path = historyPathIn(test.label);
        if (test.file)
            writeBytes(path, *test.file);
        // Stored anew for each case, as the start in the case before removed it.
        preferences().setString(kStoredKey, stored);

        EXPECT_EQ(startAndShow(path), test.shown);
        EXPECT_FALSE(preferences().contains(kStoredKey));
        EXPECT_EQ(startAndShow(path), test.shown);
        // An existing file keeps its exact bytes; where there was none, the file holds the key's
        // text unchanged.
        EXPECT_EQ(readBytes(path), test.file.value_or(stored.toUtf8()));
    }
}

TEST_F(SessionHistoryStoreTest, AKeyThePreferencesKeepIsRemovedByALaterStart)
{
    auto refusing = std::make_unique<platform::MemoryPreferencesStore>();
    refusing->setString(kStoredKey, util::dumpJson(Json::array({storedEntry("kept")})));
    // Set after the key is stored, so that the key is there and its removal is what fails.
    refusing->setFailWrites(true);
    // Taken before the pointer is moved away. The object stays where it is, so the reference
    // remains good while this store is the installed instance.
    platform::MemoryPreferencesStore &memory = *refusing;
    platform::PreferencesStore::setInstance(std::move(refusing));
    test::LogCapture log;

    SessionHistoryStore first(historyPath());
    test::runTask(first.load());
    EXPECT_EQ(nodesOf(first.history().records()), QStringList{"kept"});
    EXPECT_TRUE(memory.contains(kStoredKey));
    EXPECT_TRUE(log.contains("[SettingsService] Moved connection history left in the preferences: "));
    // The file now holds "new" and "kept" while the key still holds "kept" alone. The later start
    // must show both, which proves that the leftover key is dropped and not moved a second time
    // over the newer file.
    test::runTask(first.add(recordOf("new")));

    memory.setFailWrites(false);
    EXPECT_EQ(startAndShow(historyPath()), (QStringList{"new", "kept"}));
    EXPECT_FALSE(memory.contains(kStoredKey));
}

TEST_F(SessionHistoryStoreTest, AStoredValueThatIsNoListIsKeptBesideTheFile)
{
    struct Case {
        const char *label;
        QVariant stored;
        // No value means there is nothing worth keeping: an empty or blank text is dropped with no
        // file set aside. Anything else is kept as text, so the boolean true ends up as the four
        // bytes "true".
        std::optional<QByteArray> keptAside;
    };
    const std::vector<Case> cases{
        {"empty", QString(""), std::nullopt},
        {"blank", QString("   "), std::nullopt},
        {"object", QString(R"({"node":"a"})"), QByteArray(R"({"node":"a"})")},
        {"truncated", QString(R"([{"node":)"), QByteArray(R"([{"node":)")},
        {"no text", QVariant(true), QByteArray("true")},
    };
    ReportCapture reports;
    for (const Case &test : cases) {
        SCOPED_TRACE(test.label);
        reports.clear();
        const QString path = historyPathIn(test.label);
        preferences().setValue(kStoredKey, test.stored);

        SessionHistoryStore store(path);
        test::runTask(store.load());
        EXPECT_TRUE(store.history().records().isEmpty());
        EXPECT_FALSE(preferences().contains(kStoredKey));
        const QStringList aside = asideFiles(path);
        // Asserted rather than expected, because aside.first() below needs a list that is not
        // empty.
        ASSERT_EQ(aside.size(), test.keptAside ? 1 : 0);
        if (test.keptAside) {
            const QString asidePath = QFileInfo(path).path() + "/" + aside.first();
            EXPECT_EQ(readBytes(asidePath), *test.keptAside);
            EXPECT_EQ(fileMode(asidePath) & 07777, 0600u);
            ASSERT_EQ(reports.size(), 1);
            EXPECT_TRUE(reports.first().contains(aside.first())) << reports.first().toStdString();
        }

        // A bad stored value must not spoil later saves: one added session gives a valid list of
        // exactly one entry.
        test::runTask(store.add(recordOf("only")));
        const auto written = util::parseJson(readBytes(path).toStdString());
        ASSERT_TRUE(written && written->is_array());
        ASSERT_EQ(written->size(), 1u);
        EXPECT_EQ((*written)[0]["node"], "only");
    }
}

TEST_F(SessionHistoryStoreTest, AnUnreadableFileIsSetAsideAndNeverOverwritten)
{
    using MakeFile = std::function<void(const QString &path)>;
    const auto withBytes = [](QByteArray bytes) -> MakeFile {
        // The bytes are captured by value, since the maker runs in the loop below, long after
        // withBytes has returned.
        return [bytes](const QString &path) { writeBytes(path, bytes); };
    };
    struct Case {
        const char *label;
        MakeFile make;
        // False for the FIFO, whose content is never read back: opening one for reading would
        // block until something opened it for writing.
        bool regular;
        bool keyStored;
        QStringList shown;
    };
    static constexpr char kBinary[] = "\x00\xff\xfe binary";
    const std::vector<Case> cases{
        {"truncated", withBytes(R"([{"node": "a", "uploadMb)"), true, false, {}},
        {"object", withBytes(R"({"node": "a"})"), true, false, {}},
        {"garbage", withBytes(QByteArray(kBinary, sizeof kBinary - 1)), true, false, {}},
        {"FIFO", [](const QString &path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0); },
         false, false, {}},
        // The history still stored in the preferences takes the place of the unreadable file.
        {"truncated, key still stored", withBytes("[{"), true, true, {"from the key"}},
    };
    ReportCapture reports;
    for (const Case &test : cases) {
        SCOPED_TRACE(test.label);
        reports.clear();
        const QString path = historyPathIn(test.label);
        test.make(path);
        if (test.keyStored)
            preferences().setString(kStoredKey, util::dumpJson(Json::array({storedEntry("from the key")})));
        // Read before the load, which moves the file away from this path.
        const QByteArray before = test.regular ? readBytes(path) : QByteArray();
        test::LogCapture log;

        SessionHistoryStore store(path);
        test::runTask(store.load());
        EXPECT_EQ(nodesOf(store.history().records()), test.shown);
        const QStringList aside = asideFiles(path);
        ASSERT_EQ(aside.size(), 1) << "set aside next to the file";
        const QString asidePath = QFileInfo(path).path() + "/" + aside.first();
        EXPECT_EQ(S_ISREG(fileMode(asidePath)), test.regular);
        // The FIFO was created with 0644, so this also shows that the permissions are narrowed
        // when a file is set aside.
        EXPECT_EQ(fileMode(asidePath) & 07777, 0600u);
        ASSERT_EQ(reports.size(), 1);
        EXPECT_TRUE(reports.first().startsWith("Connection history file could not be read"));
        EXPECT_TRUE(reports.first().contains(aside.first())) << reports.first().toStdString();
        EXPECT_TRUE(log.contains("[SettingsService] Unreadable connection history file"));

        test::runTask(store.add(recordOf("new")));
        if (test.regular) {
            // Compared after the add, so it covers the new history file's write as well as the
            // move itself.
            EXPECT_EQ(readBytes(asidePath), before);
        }
        // The added session comes first, then whatever the load had shown: with the key still
        // stored, that is "new" followed by "from the key".
        QStringList expected{"new"};
        expected += test.shown;
        EXPECT_EQ(startAndShow(path), expected);
        EXPECT_EQ(reports.size(), 1) << "a readable file is not reported";
    }
}

// The newest record a history file holds, by its number ("node <n>").
int newestNumber(const QString &path)
{
    const std::optional<SessionHistory> history = SessionHistory::fromJsonText(readBytes(path).toStdString());
    // -1 stands for a file that is unreadable or holds no records, and matches no number a test
    // expects.
    if (!history || history->records().isEmpty())
        return -1;
    // The text after the first space, so "node 81" gives 81.
    return history->records().first().node.section(' ', 1).toInt();
}

// Also passed to the writer program as its first argument, so that the records it adds can be as
// long as those already in the file.
constexpr int kWrittenAccessEntries = 1000;

// A full history of records numbered 1 to 80 with long access logs, so that
// every write of it is a long one.
void writeFullHistory(const QString &path)
{
    SessionHistory full;
    // Added in rising order, and the latest added comes first, so "node 80" is the newest record
    // and "node 1" the oldest. With 1000 entries each, the file carries 80,000 access log entries.
    for (int number = 1; number <= SessionHistory::kLimit; ++number) {
        SessionRecord made = recordOf(QStringLiteral("node %1").arg(number), number);
        Json log = Json::array();
        for (int entry = 0; entry < kWrittenAccessEntries; ++entry)
            log.push_back(Json{{"dest", "host-" + std::to_string(entry) + ".example.com:443"}, {"out", "proxy"}});
        made.setAccessLog(log);
        full.add(made);
    }
    platform::StoreFile::writeAtomically(path, full.toJsonText());
}

TEST_F(SessionHistoryStoreTest, AKillDuringAHistoryWriteLeavesTheLastGoodFile)
{
    constexpr auto kHelperWait = std::chrono::seconds(120);
    // Written once, before the loop: each later round starts from the file that the kill before it
    // left behind.
    writeFullHistory(historyPath());

    // Kills late and later in a write, where the file itself is being replaced.
    for (const double atShareOfAWrite : {0.5, 0.8, 0.95, 0.99}) {
        SCOPED_TRACE(atShareOfAWrite);
        QProcess writer;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Points the writer at this test's own data folder, so both programs work on the same
        // history file.
        environment.insert("SOLVANE_DATA_ROOT", root());
        writer.setProcessEnvironment(environment);
        writer.start(HISTORY_WRITER, {QString::number(kWrittenAccessEntries)});
        ASSERT_TRUE(writer.waitForStarted());

        QByteArray output;
        QElapsedTimer sinceWriting;
        // -1 until one whole write has been timed.
        qint64 writeMs = -1;
        int lastWritten = -1;
        // One whole write, timed, then a kill within the next.
        ASSERT_TRUE(test::waitUntil([&] {
            while (writer.canReadLine()) {
                const QByteArray line = writer.readLine().trimmed();
                output += line + '\n';
                // The first "writing" line starts the clock, "written" stops it, and the next
                // "writing" line ends the wait with the following write just begun. This check has
                // to come before the one that starts the clock, or the second write would restart
                // it and the wait would go on.
                if (line.startsWith("writing ") && writeMs >= 0)
                    return true;
                if (line.startsWith("writing "))
                    sinceWriting.start();
                if (line.startsWith("written ")) {
                    writeMs = sinceWriting.elapsed();
                    // "written " is eight characters long, so "written 82" gives 82.
                    lastWritten = line.mid(8).toInt();
                }
            }
            // A writer that has exited ends the wait at once instead of using up the two minutes;
            // the assertion after it then fails and shows the output.
            return writer.state() != QProcess::Running;
        }, kHelperWait)) << output.toStdString();
        ASSERT_EQ(writer.state(), QProcess::Running) << output.toStdString();
        // Sleeps for a share of the measured time: if a write took 200 ms, a share of 0.95 kills
        // the next one after about 190 ms.
        QThread::msleep(static_cast<unsigned long>(double(writeMs) * atShareOfAWrite));
        ::kill(pid_t(writer.processId()), SIGKILL);
        ASSERT_TRUE(writer.waitForFinished());
        // Catches up on lines the writer printed between the last read and the kill, so that
        // lastWritten is the last write it reported.
        while (writer.canReadLine()) {
            const QByteArray line = writer.readLine().trimmed();
            if (line.startsWith("written "))
                lastWritten = line.mid(8).toInt();
        }

        // The last good file: whole, 80 records, the newest one written or the one being written.
        const std::optional<SessionHistory> left = SessionHistory::fromJsonText(readBytes(historyPath()).toStdString());
        ASSERT_TRUE(left) << "the file is a whole list";
        EXPECT_EQ(left->records().size(), SessionHistory::kLimit);
        const int newest = newestNumber(historyPath());
        // The new file can already be in place when the kill comes before its "written" line.
        // After a last report of 85, both 85 and 86 are therefore right, and any other number
        // means a lost or damaged write.
        EXPECT_TRUE(newest == lastWritten || newest == lastWritten + 1) << newest << " after " << lastWritten;
        EXPECT_EQ(fileMode(historyPath()) & 07777, 0600u);
        // An interrupted write must not leave a file that looks like an unreadable history set
        // aside.
        EXPECT_TRUE(asideFiles(historyPath()).isEmpty());
    }
}

TEST_F(SessionHistoryStoreTest, QuittingWaitsForTheHistoryWriteOnItsWay)
{
    writeFullHistory(historyPath());
    QProcess writer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("SOLVANE_DATA_ROOT", root());
    writer.setProcessEnvironment(environment);
    // The second argument makes the writer quit by itself, where the test above kills it.
    writer.start(HISTORY_WRITER, {QString::number(kWrittenAccessEntries), "quit"});
    ASSERT_TRUE(writer.waitForFinished(120000));
    const QByteArray output = writer.readAllStandardOutput();
    ASSERT_EQ(writer.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("quitting with 81")) << output.toStdString();
    // The file started with records 1 to 80. Finding 81 after the writer has exited shows that its
    // last write reached the disk before the program ended.
    EXPECT_EQ(newestNumber(historyPath()), 81);
}

} // namespace
