// The connection history kept by the settings service: newest first, at most
// 80, in a file of its own that no other preference write touches, and an
// unreadable stored entry neither hides the others nor gets lost.

#include "platform/paths.h"
#include "platform/preferences_store.h"
#include "settings/session_history.h"
#include "settings/session_history_store.h"
#include "settings/settings_service.h"
#include "support/test_env.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace solvane;
using settings::SessionHistoryStore;
using settings::SessionRecord;
using settings::SettingsService;
using util::Json;

namespace {

SessionRecord record(const QString &node)
{
    // Everything but the node is fixed, so two records made with the same node are equal. The
    // restart checks and the deletion by record rely on that.
    SessionRecord made;
    made.date = QDateTime(QDate(2024, 5, 1), QTime(9, 30));
    made.node = node;
    made.uploadMb = 1.0;
    return made;
}

Json storedRecord(const std::string &node)
{
    return Json{{"date", "2024-05-01T09:30:00.000"}, {"node", node}, {"uploadMb", 1.0}, {"downloadMb", 2.0},
                {"durationSeconds", 3}};
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SessionHistoryTest : public test::IsolatedEnvironment {
protected:
    SettingsService &settings() { return SettingsService::instance(); }
    // Loads the settings and waits for the history, which arrives from a worker.
    void load()
    {
        test::runTask(settings().loadSettings());
        // Loading the settings does not wait for the history, so a test that reads the list
        // straight away needs this second wait.
        test::runTask(settings().loadSessionHistory());
    }
    // Stores the list where earlier versions kept it.
    void storeUnderTheOldKey(const Json &list)
    {
        preferences().setString(SettingsService::kConnectionHistoryKey, util::dumpJson(list));
    }
    // The list in the history's file.
    Json stored()
    {
        // A missing or unreadable file gives a null value, which is not equal to an empty list.
        return util::parseJson(fileBytes(SessionHistoryStore::defaultPath()).toStdString()).value_or(Json());
    }
    // What the next start of the program reads.
    QList<SessionRecord> shownAfterRestart()
    {
        // A separate store that shares nothing with the service's memory, so a session that was
        // never written would be absent here.
        SessionHistoryStore restarted(SessionHistoryStore::defaultPath());
        test::runTask(restarted.load());
        return restarted.history().records();
    }
    QStringList shownNodes()
    {
        QStringList nodes;
        for (const SessionRecord &shown : settings().sessionHistory())
            nodes << shown.node;
        return nodes;
    }
};

TEST_F(SessionHistoryTest, NewestComeFirstAndTheEightyFirstPushesOutTheOldest)
{
    load();
    // Created after the load, so the change announced by the history's arrival is not counted.
    QSignalSpy changed(&settings(), &SettingsService::changed);
    // Adds node 0 to node 80. The last add makes 81 records, so node 0 drops out and node 1
    // becomes the oldest.
    for (int i = 0; i < 81; ++i)
        test::runTask(settings().addSession(record(QStringLiteral("node %1").arg(i))));
    EXPECT_EQ(changed.count(), 81);
    ASSERT_EQ(settings().sessionHistory().size(), 80);
    EXPECT_EQ(settings().sessionHistory().first().node, "node 80");
    EXPECT_EQ(settings().sessionHistory().last().node, "node 1");
    const Json list = stored();
    ASSERT_EQ(list.size(), 80u);
    EXPECT_EQ(list.front()["node"], "node 80");
    EXPECT_EQ(list.back()["node"], "node 1");

    // What was stored is what a new start shows.
    const QList<SessionRecord> restarted = shownAfterRestart();
    ASSERT_EQ(restarted.size(), 80);
    EXPECT_EQ(restarted.first(), record(QStringLiteral("node 80")));
    EXPECT_EQ(restarted.last(), record(QStringLiteral("node 1")));
}

TEST_F(SessionHistoryTest, DeleteAndClear)
{
    load();
    for (const char *node : {"a", "b", "c"})
        test::runTask(settings().addSession(record(QString::fromLatin1(node))));
    QSignalSpy changed(&settings(), &SettingsService::changed);

    // The list is c, b, a at positions 0 to 2, so 3 is just past the end. Neither this nor -1 may
    // change the list or announce a change.
    test::runTask(settings().deleteSession(3));
    test::runTask(settings().deleteSession(-1));
    EXPECT_EQ(changed.count(), 0);
    // Position 1 is b, which leaves c and a.
    test::runTask(settings().deleteSession(1));
    EXPECT_EQ(shownNodes(), (QStringList{"c", "a"}));
    EXPECT_EQ(stored().size(), 2u);
    EXPECT_EQ(changed.count(), 1);

    // By the record itself: one no longer held changes nothing.
    test::runTask(settings().deleteSession(record(QStringLiteral("b"))));
    EXPECT_EQ(changed.count(), 1);
    test::runTask(settings().deleteSession(record(QStringLiteral("a"))));
    EXPECT_EQ(shownNodes(), (QStringList{"c"}));
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_EQ(changed.count(), 2);

    test::runTask(settings().clearSessionHistory());
    EXPECT_TRUE(settings().sessionHistory().isEmpty());
    // Clearing leaves a file with an empty list in it, not a missing file, which would read as
    // null here.
    EXPECT_EQ(stored(), Json::array());
    EXPECT_FALSE(preferences().contains(SettingsService::kConnectionHistoryKey));
    EXPECT_EQ(changed.count(), 3);
    EXPECT_TRUE(shownAfterRestart().isEmpty());
}

TEST_F(SessionHistoryTest, OneMistypedEntryIsSkippedLoggedAndKeptByTheNextSave)
{
    Json mistyped = storedRecord("mistyped");
    // A number written as text: still valid JSON, so only this entry is unreadable and not the
    // whole list.
    mistyped["uploadMb"] = "12.5";
    storeUnderTheOldKey(Json::array({storedRecord("newer"), mistyped, storedRecord("older")}));
    test::LogCapture log;
    load();
    // The log counts from 0 in the stored list, which makes the entry between these two number 1.
    EXPECT_EQ(shownNodes(), (QStringList{"newer", "older"}));
    EXPECT_TRUE(log.contains(
        "[SettingsService] Skipped unreadable connection history entry 1: \"uploadMb\" is not a number"));

    test::runTask(settings().addSession(record(QStringLiteral("latest"))));
    EXPECT_EQ(shownNodes(), (QStringList{"latest", "newer", "older"}));
    const Json list = stored();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1], storedRecord("newer"));
    // The skipped entry is written back unchanged and in its old place between its neighbours,
    // although the list shown has only three records.
    EXPECT_EQ(list[2], mistyped);
    EXPECT_EQ(list[3], storedRecord("older"));

    // Positions are those of the shown list; the kept entry is passed over.
    test::runTask(settings().deleteSession(2));
    EXPECT_EQ(shownNodes(), (QStringList{"latest", "newer"}));
    EXPECT_EQ(stored().back(), mistyped);
}

TEST_F(SessionHistoryTest, HistoryArrivesAfterTheOtherSettingsAndTellsTheListeners)
{
    storeUnderTheOldKey(Json::array({storedRecord("b"), storedRecord("a")}));
    preferences().setString(SettingsService::kThemeKey, "light");
    // Created before the load, unlike in the tests above, because the signal for the history's
    // arrival is what is being tested.
    QSignalSpy changed(&settings(), &SettingsService::changed);
    test::runTask(settings().loadSettings());
    // The theme is checked without waiting for the history, so the other settings must be ready as
    // soon as loadSettings finishes.
    EXPECT_EQ(settings().themeMode(), settings::AppThemeMode::light);
    ASSERT_TRUE(test::waitUntil([&] { return changed.count() == 1; }));
    EXPECT_EQ(shownNodes(), (QStringList{"b", "a"}));

    // A second load (the signed-in shell's) reads the preferences, not the history again.
    test::runTask(settings().loadSettings());
    test::runTask(settings().loadSessionHistory());
    // Still the one signal from the first load: loading again announces nothing.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(shownNodes(), (QStringList{"b", "a"}));
}

TEST_F(SessionHistoryTest, PreferenceWritesLeaveTheHistoryOut)
{
    storeUnderTheOldKey(Json::array({storedRecord("stored")}));
    load();
    SessionRecord withLog = record(QStringLiteral("free"));
    Json accessLog = Json::array();
    // Each entry names a host that appears nowhere else, so a single match in the preferences file
    // would show that the log had leaked into it.
    for (int i = 0; i < 200; ++i)
        accessLog.push_back(Json{{"dest", "host-" + std::to_string(i) + ".test:443"}, {"out", "proxy"}, {"ts", i}});
    withLog.setAccessLog(accessLog);
    test::runTask(settings().addSession(withLog));
    // Taken after the last history change, so any later difference comes from the preference
    // writes below.
    const QByteArray history = fileBytes(SessionHistoryStore::defaultPath());

    test::runTask(settings().setLastUsedNode("Tokyo 01"));
    test::runTask(settings().setThemeMode(settings::AppThemeMode::light));
    const QByteArray preferencesFile = fileBytes(platform::Paths::preferencesFile());
    EXPECT_FALSE(preferencesFile.contains("host-1")) << preferencesFile.toStdString();
    EXPECT_FALSE(preferencesFile.contains(SettingsService::kConnectionHistoryKey));
    // Proves that the preferences file really was written; without it, the two checks above would
    // also pass on an empty or missing file.
    EXPECT_TRUE(preferencesFile.contains("Tokyo 01"));
    EXPECT_EQ(fileBytes(SessionHistoryStore::defaultPath()), history) << "the history file is not rewritten";
    EXPECT_EQ(shownNodes(), (QStringList{"free", "stored"}));
}

} // namespace
