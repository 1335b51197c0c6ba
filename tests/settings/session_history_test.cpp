// The connection history kept by the settings service: newest first, at most
// 80, and an unreadable stored entry neither hides the others nor gets lost.

#include "platform/preferences_store.h"
#include "settings/session_history.h"
#include "settings/settings_service.h"
#include "support/test_env.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace solvane;
using settings::SessionRecord;
using settings::SettingsService;
using util::Json;

namespace {

SessionRecord record(const QString &node)
{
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

class SessionHistoryTest : public test::IsolatedEnvironment {
protected:
    SettingsService &settings() { return SettingsService::instance(); }
    void load() { test::runTask(settings().loadSettings()); }
    void store(const Json &list)
    {
        preferences().setString(SettingsService::kConnectionHistoryKey, util::dumpJson(list));
    }
    Json stored()
    {
        const auto text = preferences().getString(SettingsService::kConnectionHistoryKey);
        return text ? util::parseJson(*text).value_or(Json()) : Json();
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
    QSignalSpy changed(&settings(), &SettingsService::changed);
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

    load(); // what was stored is what a new start shows
    EXPECT_EQ(settings().sessionHistory().size(), 80);
    EXPECT_EQ(settings().sessionHistory().first(), record(QStringLiteral("node 80")));
}

TEST_F(SessionHistoryTest, DeleteAndClear)
{
    load();
    for (const char *node : {"a", "b", "c"})
        test::runTask(settings().addSession(record(QString::fromLatin1(node))));
    QSignalSpy changed(&settings(), &SettingsService::changed);

    test::runTask(settings().deleteSession(3));
    test::runTask(settings().deleteSession(-1));
    EXPECT_EQ(changed.count(), 0);
    test::runTask(settings().deleteSession(1));
    EXPECT_EQ(shownNodes(), (QStringList{"c", "a"}));
    EXPECT_EQ(stored().size(), 2u);
    EXPECT_EQ(changed.count(), 1);

    test::runTask(settings().clearSessionHistory());
    EXPECT_TRUE(settings().sessionHistory().isEmpty());
    EXPECT_FALSE(preferences().contains(SettingsService::kConnectionHistoryKey));
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(SessionHistoryTest, OneMistypedEntryIsSkippedLoggedAndKeptByTheNextSave)
{
    Json mistyped = storedRecord("mistyped");
    mistyped["uploadMb"] = "12.5";
    store(Json::array({storedRecord("newer"), mistyped, storedRecord("older")}));
    test::LogCapture log;
    load();
    EXPECT_EQ(shownNodes(), (QStringList{"newer", "older"}));
    EXPECT_TRUE(log.contains(
        "[SettingsService] Skipped unreadable connection history entry 1: \"uploadMb\" is not a number"));

    test::runTask(settings().addSession(record(QStringLiteral("latest"))));
    EXPECT_EQ(shownNodes(), (QStringList{"latest", "newer", "older"}));
    const Json list = stored();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1], storedRecord("newer"));
    EXPECT_EQ(list[2], mistyped);
    EXPECT_EQ(list[3], storedRecord("older"));

    // Positions are those of the shown list; the kept entry is passed over.
    test::runTask(settings().deleteSession(2));
    EXPECT_EQ(shownNodes(), (QStringList{"latest", "newer"}));
    EXPECT_EQ(stored().back(), mistyped);
}

TEST_F(SessionHistoryTest, StoredTextThatIsNoListGivesAnEmptyHistoryReplacedByTheNextRecord)
{
    for (const char *text : {"", "   ", "{\"node\":\"a\"}", "[{\"node\":"}) {
        SCOPED_TRACE(text);
        preferences().setString(SettingsService::kConnectionHistoryKey, QString::fromUtf8(text));
        load();
        EXPECT_TRUE(settings().sessionHistory().isEmpty());
    }
    test::runTask(settings().addSession(record(QStringLiteral("only"))));
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0]["node"], "only");
}

} // namespace
