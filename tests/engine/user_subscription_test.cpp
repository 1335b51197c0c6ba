// The stored form of user-added subscriptions: records, times, and a stored
// list that cannot be read (in part or as a whole).

#include "engine/user_subscription.h"
#include "engine/user_subscription_service.h"
#include "engine/user_subscription_store.h"
#include "platform/paths.h"
#include "security/secure_keys.h"
#include "security/secure_storage.h"

#include "subscription_test_env.h"

#include <QFile>
#include <QTimeZone>

#include <gmock/gmock.h>

using solvane::engine::UserSubscription;
using solvane::engine::UserSubscriptionService;
using solvane::engine::UserSubscriptionStore;
using testing::ElementsAre;
using testing::IsEmpty;

namespace solvane::test {
namespace {

UserSubscriptionService &subscriptions() { return UserSubscriptionService::instance(); }

// The stored list as the secure storage gives it back; no plain copy is left.
QString storedText(platform::PreferencesStore &preferences)
{
    // Checked first, so each comparison made through this helper also fails when a plain list is
    // still there. Neither marker text is JSON, so it cannot be mistaken for an expected list.
    if (preferences.contains(UserSubscriptionStore::kPreferenceKey))
        return QStringLiteral("<left in plain text>");
    return security::readSecure(security::secure_keys::kUserSubscriptions).value_or(QStringLiteral("<none>"));
}

// Written exactly as a record is dumped, without blanks and in the same key order, so it serves as
// input and as expected output. The time has no zone and therefore means local time.
constexpr const char *kReadable =
    R"({"id":"1714555800250","url":"https://sub.example.com/a?token=x","name":"A","addedAt":"2024-05-01T09:30:00.250","lastUpdatedAt":null,"nodeCount":0})";

TEST(UserSubscriptionRecord, WritesTheSixKeysInOrderWithLocalTimes)
{
    UserSubscription record;
    record.id = QStringLiteral("1714555800250");
    record.url = QStringLiteral("https://sub.example.com/a?token=x");
    record.name = QStringLiteral("A");
    record.addedAt = QDateTime(QDate(2024, 5, 1), QTime(9, 30, 0, 250));
    // Comparing the dumped text, not the parsed objects, is what checks the order of the keys.
    EXPECT_EQ(util::dumpJson(record.toJson()), QString::fromLatin1(kReadable));
    EXPECT_EQ(UserSubscription::fromJson(record.toJson()), record);

    record.lastUpdatedAt = QDateTime(QDate(2024, 5, 2), QTime(23, 0, 1, 5));
    record.nodeCount = 12;
    const util::Json json = record.toJson();
    // Second 1 and millisecond 5 must be padded to "01.005"; without the zeros, ".5" would read
    // back as 500 ms.
    EXPECT_EQ(json["lastUpdatedAt"], "2024-05-02T23:00:01.005");
    EXPECT_EQ(UserSubscription::fromJson(json), record);
}

TEST(UserSubscriptionRecord, ReadsTimesAsStoredByAnyVersion)
{
    const QDateTime local(QDate(2024, 5, 1), QTime(9, 30, 0, 250));
    // Compared as a moment: 09:30Z and 11:30+02:00 are the same instant, whatever zone the test
    // runs in.
    const QDateTime utc(QDate(2024, 5, 1), QTime(9, 30), QTimeZone::utc());
    struct Case {
        const char *text;
        std::optional<QDateTime> time;
    };
    // Digits beyond milliseconds are cut (.250123 gives 250 ms) and missing ones filled up (.25
    // also gives 250 ms). A date alone means local midnight. Impossible dates and hours give no
    // value; they are not rolled over into the next month or day.
    const std::vector<Case> cases{
        {"2024-05-01T09:30:00.250", local},
        {"2024-05-01T09:30:00.250123", local},
        {"2024-05-01 09:30:00.25", local},
        {"2024-05-01T09:30:00Z", utc.toLocalTime()},
        {"2024-05-01T11:30:00+02:00", utc.toLocalTime()},
        {"2024-05-01", QDateTime(QDate(2024, 5, 1), QTime(0, 0))},
        {"2024-02-30T00:00:00", std::nullopt},
        {"2024-05-01T25:00:00", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(engine::parseLocalTimeText(QString::fromLatin1(test.text)), test.time);
    }
}

TEST(UserSubscriptionRecord, DefaultsAndRefusals)
{
    // A null name counts as empty, and an absent count or update time takes its default.
    const UserSubscription lenient = UserSubscription::fromJson(
        util::Json::parse(R"({"id":"1","url":"vless://x","name":null,"addedAt":"2024-05-01T09:30:00.000"})"));
    EXPECT_EQ(lenient.name, "");
    EXPECT_EQ(lenient.nodeCount, 0);
    EXPECT_FALSE(lenient.lastUpdatedAt.has_value());

    // Each text breaks one rule: id and addedAt must be there and readable, and a value that is
    // present must have the right type. So a null name passes, but the number 7 does not, and a
    // count may be neither text nor a fraction.
    for (const char *bad : {
             R"({"url":"u","addedAt":"2024-05-01T09:30:00"})",
             R"({"id":1,"url":"u","addedAt":"2024-05-01T09:30:00"})",
             R"({"id":"1","url":"u"})",
             R"({"id":"1","url":"u","addedAt":"soon"})",
             R"({"id":"1","url":"u","addedAt":"2024-05-01T09:30:00","nodeCount":"3"})",
             R"({"id":"1","url":"u","addedAt":"2024-05-01T09:30:00","nodeCount":2.5})",
             R"({"id":"1","url":"u","addedAt":"2024-05-01T09:30:00","name":7})",
             R"(["not an object"])",
         }) {
        SCOPED_TRACE(bad);
        EXPECT_ANY_THROW(UserSubscription::fromJson(util::Json::parse(bad)));
    }
}

using StoredListTest = SubscriptionTest;

TEST_F(StoredListTest, UnreadableElementIsSkippedAndWrittenBackUnchanged)
{
    // Has no addedAt, which fromJson() refuses.
    const QString unreadable = QStringLiteral(R"({"id":"2","url":"https://sub.example.com/b?token=secret","name":"B"})");
    preferences().setString(UserSubscriptionStore::kPreferenceKey,
                            QStringLiteral("[%1,%2]").arg(QString::fromLatin1(kReadable), unreadable));
    LogCapture log;

    runTask(subscriptions().loadUserSubscriptions());
    EXPECT_THAT(idsOf(subscriptions().userSubscriptions()), ElementsAre("1714555800250"));
    // The number in the message is the position counted from 0, so 1 is the second element.
    EXPECT_TRUE(log.contains(QStringLiteral("[UserSubscriptionService] Skipped unreadable subscription 1: ")));
    EXPECT_FALSE(log.contains(QStringLiteral("token=secret")));

    // Removing the only readable record forces a save. What remains must be the unreadable
    // element, character for character, although it was never in the list the service shows.
    subscriptions().removeUserSubscription(QStringLiteral("1714555800250"));
    EXPECT_EQ(storedText(preferences()), QStringLiteral("[%1]").arg(unreadable));
}

TEST_F(StoredListTest, StoredTextThatIsNoListIsCopiedAsideBeforeTheFirstSave)
{
    // The first text is broken JSON; the second is valid JSON but an object where an array is
    // needed. Both must be treated alike.
    for (const QString &stored : {QStringLiteral("[{\"id\":"), QStringLiteral("{\"id\":\"1\"}")}) {
        SCOPED_TRACE(stored.toStdString());
        restartProcess();
        // Takes away the copy kept by the round before, so that the checks below see only this
        // round's.
        preferences().remove(UserSubscriptionStore::kUnreadableKey);
        // In the second round a sealed list from the first is still stored. The load must come out
        // empty all the same, so a plain value, where there is one, goes before the sealed list.
        preferences().setString(UserSubscriptionStore::kPreferenceKey, stored);
        LogCapture log;

        runTask(subscriptions().loadUserSubscriptions());
        EXPECT_THAT(subscriptions().userSubscriptions(), IsEmpty());
        EXPECT_TRUE(log.contains(QStringLiteral("[UserSubscriptionService] Failed to load subscriptions: ")));
        EXPECT_FALSE(preferences().contains(UserSubscriptionStore::kUnreadableKey)) << "nothing is written by a load";

        // The first save would overwrite the only trace of the unreadable text, so the text has to
        // be copied aside before it.
        subscriptions().storeUserSubscription(UserSubscription::fromJson(util::Json::parse(kReadable)));
        EXPECT_EQ(preferences().getString(UserSubscriptionStore::kUnreadableKey), stored);
        EXPECT_EQ(storedText(preferences()), QStringLiteral("[%1]").arg(QString::fromLatin1(kReadable)));

        subscriptions().saveUserSubscriptions();
        EXPECT_EQ(preferences().getString(UserSubscriptionStore::kUnreadableKey), stored) << "copied once";
    }
}

TEST_F(StoredListTest, EveryUnreadableStoredValueIsKept)
{
    // Each value is found unreadable in a later run than the one before it.
    const std::vector<QVariant> unreadable{QStringLiteral("[{\"id\":"), QStringLiteral("{\"id\":\"1\"}"),
                                           QVariant::fromValue<qint64>(7), QStringLiteral("[{\"id\":")};
    // The values cover broken text, an object and a number that is not even text. The fourth
    // repeats the first.
    for (const QVariant &stored : unreadable) {
        restartProcess();
        preferences().setValue(UserSubscriptionStore::kPreferenceKey, stored);
        runTask(subscriptions().loadUserSubscriptions());
        // The save is what sets the value aside; a load alone would leave it where it is.
        subscriptions().saveUserSubscriptions();
    }
    // The names are spelled out in full to pin them as stored: the first has no number, and later
    // ones count from _2. Values are kept with their type, so the third comes back as the number
    // 7.
    EXPECT_EQ(preferences().value(QStringLiteral("user_subscriptions_unreadable")), unreadable[0]);
    EXPECT_EQ(preferences().value(QStringLiteral("user_subscriptions_unreadable_2")), unreadable[1]);
    EXPECT_EQ(preferences().value(QStringLiteral("user_subscriptions_unreadable_3")), unreadable[2]);
    EXPECT_FALSE(preferences().contains(QStringLiteral("user_subscriptions_unreadable_4")))
        << "a value already kept is not kept twice";
    EXPECT_EQ(storedText(preferences()), QStringLiteral("[]"));
}

TEST_F(StoredListTest, AddRenameRemoveSaveTheListAndWriteFailuresReachTheCaller)
{
    runTask(subscriptions().loadUserSubscriptions());
    EXPECT_THAT(subscriptions().userSubscriptions(), IsEmpty());

    UserSubscription record = UserSubscription::fromJson(util::Json::parse(kReadable));
    subscriptions().storeUserSubscription(record);
    subscriptions().renameUserSubscription(record.id, QStringLiteral("Renamed"));
    // Brings the local copy in line with the rename, which changed only the service's record.
    record.name = QStringLiteral("Renamed");
    restartProcess();
    runTask(subscriptions().loadUserSubscriptions());
    EXPECT_THAT(subscriptions().userSubscriptions(), ElementsAre(record));

    // Deletes the saved list without the service knowing. Its return after the next call shows
    // that removing an unknown id still saves, and that the save writes the whole list from
    // memory.
    security::deleteSecure(security::secure_keys::kUserSubscriptions);
    subscriptions().removeUserSubscription(QStringLiteral("no such id"));
    EXPECT_EQ(storedText(preferences()), QStringLiteral("[%1]").arg(util::dumpJson(record.toJson())));

    // Comes last, because from here on the preferences refuse every write.
    auto refusing = std::make_unique<platform::MemoryPreferencesStore>();
    refusing->setFailWrites(true);
    platform::PreferencesStore::setInstance(std::move(refusing));
    EXPECT_THROW(subscriptions().removeUserSubscription(record.id), platform::PreferencesError);
}

// The review's finding: URLs and share links, which carry node passwords and
// tokens, were kept in the preferences file in plain text. The list is sealed
// now, and a plain list of an earlier version is moved on its first read.
TEST_F(StoredListTest, TheListIsSealedAndAPlainListOfAnEarlierVersionMovesOnce)
{
    // Has to equal the url inside kReadable, which both cases store as their first record.
    const QString secret = QStringLiteral("https://sub.example.com/a?token=x");
    const QString shareLink = QStringLiteral("vless://9f1c2a3b-secret-uuid@node.example:443?security=tls#Tokyo");
    // Reads the file itself and not through the preferences object, so the check sees what really
    // reached the disk.
    const auto fileText = [] {
        QFile file(platform::Paths::preferencesFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    UserSubscription linkRecord = UserSubscription::fromJson(util::Json::parse(kReadable));
    linkRecord.id = QStringLiteral("2");
    linkRecord.url = shareLink;
    struct Case {
        const char *label;
        QString plainList; // empty: none, the list is added through the service
    };
    const Case cases[] = {
        {"added by this version", QString()},
        {"left in plain text by an earlier version",
         QStringLiteral("[%1,%2]").arg(QString::fromLatin1(kReadable), util::dumpJson(linkRecord.toJson()))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        restartProcess();
        // Removes the sealed list of the case before, which would otherwise supply the expected
        // records by itself.
        security::deleteSecure(security::secure_keys::kUserSubscriptions);
        if (c.plainList.isEmpty()) {
            runTask(subscriptions().loadUserSubscriptions());
            subscriptions().storeUserSubscription(UserSubscription::fromJson(util::Json::parse(kReadable)));
            subscriptions().storeUserSubscription(linkRecord);
        } else {
            preferences().setString(UserSubscriptionStore::kPreferenceKey, c.plainList);
            // No save follows in this branch, so the load alone has to seal the list and drop the
            // plain key. That differs from an unreadable value, which a load leaves in place.
            runTask(subscriptions().loadUserSubscriptions());
        }
        EXPECT_THAT(idsOf(subscriptions().userSubscriptions()), ElementsAre("1714555800250", "2"));
        EXPECT_FALSE(preferences().contains(UserSubscriptionStore::kPreferenceKey));
        const QString onDisk = fileText();
        // The text is also empty when the file cannot be opened, and the two searches for secrets
        // would then pass without having looked at anything.
        ASSERT_FALSE(onDisk.isEmpty());
        EXPECT_FALSE(onDisk.contains(QStringLiteral("token=x"))) << onDisk.toStdString();
        EXPECT_FALSE(onDisk.contains(QStringLiteral("secret-uuid"))) << onDisk.toStdString();

        // The next process reads the sealed list.
        restartProcess();
        runTask(subscriptions().loadUserSubscriptions());
        // Stops the test on a wrong size, because the next lines index into the list.
        ASSERT_EQ(subscriptions().userSubscriptions().size(), 2);
        EXPECT_EQ(subscriptions().userSubscriptions()[0].url, secret);
        EXPECT_EQ(subscriptions().userSubscriptions()[1].url, shareLink);
    }
}

TEST_F(StoredListTest, NewIdsDifferWithinOneMillisecondAndAvoidStoredIds)
{
    const qint64 now = clock->nowMs();
    UserSubscription taken = UserSubscription::fromJson(util::Json::parse(kReadable));
    // Occupies the very next millisecond, so the second id asked for must step over it.
    taken.id = QString::number(now + 1);
    subscriptions().storeUserSubscription(taken);

    const QString first = subscriptions().newSubscriptionId();
    const QString second = subscriptions().newSubscriptionId();
    EXPECT_EQ(first, QString::number(now));
    // The clock has not moved. The value `now` was handed out already, though no record with it
    // was stored, and `now + 1` belongs to a stored record, which leaves `now + 2`.
    EXPECT_EQ(second, QString::number(now + 2));

    clock->advance(std::chrono::milliseconds(10));
    // The clock is now ahead of the last id given out, so ids follow the time again: `now + 10`,
    // not `now + 3`.
    EXPECT_EQ(subscriptions().newSubscriptionId(), QString::number(now + 10));
}

} // namespace
} // namespace solvane::test
