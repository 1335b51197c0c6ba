// The JSON form of a history record: key order, how each field is read, and
// the access log a record keeps.

#include "platform/clock.h"
#include "settings/session_record.h"
#include "support/utc_time_zone.h"

#include <gtest/gtest.h>

using namespace solvane;
using settings::SessionRecord;
using settings::SessionRecordError;
using settings::sessionRecordFromJson;
using settings::sessionRecordToJson;
using util::Json;

namespace {

// Without a time spec, QDateTime takes these fields as local time. The fixture's zone object makes
// that UTC, so a text stamped 09:30+02:00 has to equal localTime(7, 30, 0).
QDateTime localTime(int hour, int minute, int second, int ms = 0)
{
    return QDateTime(QDate(2024, 5, 1), QTime(hour, minute, second, ms));
}

// Entry i carries its own index in "dest", so after a log has been cut its first and last hosts
// tell which entries survived.
Json accessEntries(int count)
{
    Json entries = Json::array();
    for (int i = 0; i < count; ++i)
        entries.push_back({{"dest", "host" + std::to_string(i) + ":443"}, {"out", "p0"}, {"ts", 1714550000 + i}});
    return entries;
}

// Returns the keys in iteration order, which is the order they are written in. The expected list
// is not alphabetical, so it holds only while Json keeps insertion order.
std::vector<std::string> keysOf(const Json &object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

class SessionRecordJson : public ::testing::Test {
protected:
    void SetUp() override { platform::Clock::setInstance(&clock); }
    // The instance pointer is cleared here because the clock is a member and dies with the
    // fixture.
    void TearDown() override { platform::Clock::setInstance(nullptr); }

    test::UtcTimeZone utc;
    platform::ManualClock clock{QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch()};
};

TEST_F(SessionRecordJson, KeysComeInTheirOrderAndOptionalOnesOnlyWhenSet)
{
    SessionRecord plain;
    plain.date = localTime(9, 30, 15, 250);
    plain.node = QStringLiteral("Tokyo 01");
    plain.uploadMb = 1.5;
    plain.durationSeconds = 42;
    plain.protocol = QStringLiteral("trojan");
    plain.setAccessLog(Json::array()); // an empty log is left out
    // The unset download is still written, as 0.0, and the date keeps its milliseconds but gets no
    // zone suffix. Unset server, port and network leave no key at all, not a null.
    EXPECT_EQ(util::dumpJson(sessionRecordToJson(plain)),
              R"({"date":"2024-05-01T09:30:15.250","node":"Tokyo 01","uploadMb":1.5,"downloadMb":0.0,)"
              R"("durationSeconds":42,"protocol":"trojan"})");

    SessionRecord full = plain;
    full.server = QStringLiteral("192.0.2.10");
    full.port = 443;
    full.network = QStringLiteral("ws");
    full.setAccessLog(accessEntries(1));
    const Json json = sessionRecordToJson(full);
    // Optional keys take fixed places among the required ones: server and port come before
    // protocol, network after it, and the log is last.
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"date", "node", "uploadMb", "downloadMb", "durationSeconds",
                                                       "server", "port", "protocol", "network", "accessLog"}));
    EXPECT_TRUE(json["downloadMb"].is_number_float());
    EXPECT_TRUE(json["durationSeconds"].is_number_integer());
    // The round trip compares whole records, so a field that is written but not read back shows up
    // here.
    EXPECT_EQ(sessionRecordFromJson(json), full);
}

// One row of the table below. The defaults describe a record read from "{}", so a row states just
// the fields its JSON changes.
struct ReadCase {
    const char *label;
    const char *json;
    const char *failure; // empty: the read succeeds
    const char *node = "";
    double uploadMb = 0;
    qint64 durationSeconds = 0;
    std::optional<qint64> port = std::nullopt;
    std::optional<QString> server = std::nullopt;
    // The initializer runs when a row is built inside the test body. By then the fixture's zone is
    // in force, so local noon is the same instant as the manual clock's noon UTC.
    QDateTime date = QDateTime(QDate(2024, 6, 1), QTime(12, 0)); // the clock's time
};

TEST_F(SessionRecordJson, FieldsAreReadByKindAndAWrongKindFailsTheRecord)
{
    const ReadCase cases[] = {
        {"empty object: defaults, the current time", "{}", ""},
        {"nulls read as missing", R"({"date":null,"node":null,"uploadMb":null,"port":null,"accessLog":null})", ""},
        {"any node and server value as text", R"({"node":5,"server":true})", "", "5", 0, 0, std::nullopt, "true"},
        {"fractions of whole numbers are dropped", R"({"durationSeconds":12.9,"port":443.7,"uploadMb":2})", "", "", 2,
         12, 443},
        {"date with a zone is shown in local time", R"({"date":"2024-05-01T09:30:00+02:00"})", "", "", 0, 0,
         std::nullopt, std::nullopt, localTime(7, 30, 0)},
        {"date with a blank separator", R"({"date":"2024-05-01 09:30:00"})", "", "", 0, 0, std::nullopt, std::nullopt,
         localTime(9, 30, 0)},
        {"unparsable date reads as now", R"({"date":"yesterday"})", ""},
        {"text upload", R"({"uploadMb":"1.5"})", "\"uploadMb\" is not a number"},
        {"text duration", R"({"durationSeconds":"60"})", "\"durationSeconds\" is not a number"},
        {"text port", R"({"port":"443"})", "\"port\" is not a number"},
        {"boolean download", R"({"downloadMb":true})", "\"downloadMb\" is not a number"},
        {"numeric date", R"({"date":1714550000})", "\"date\" is not text"},
        {"access log that is not a list", R"({"accessLog":{"dest":"a"}})", "\"accessLog\" is not a list"},
        {"access log entry that is not an object", R"({"accessLog":[{"dest":"a"},"b"]})",
         "\"accessLog\" is not a list of objects"},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.label);
        // The dereference relies on each row being well-formed JSON. The failures under test come
        // from the kind of a field, not from parsing.
        const Json json = *util::parseJson(std::string(c.json));
        if (*c.failure) {
            // A plain try block is used because the message matters as well as the type: it has to
            // name the offending key.
            try {
                sessionRecordFromJson(json);
                ADD_FAILURE() << "read succeeded";
            } catch (const SessionRecordError &error) {
                EXPECT_STREQ(error.what(), c.failure);
            }
            continue;
        }
        const SessionRecord record = sessionRecordFromJson(json);
        EXPECT_EQ(record.node, QString::fromUtf8(c.node));
        EXPECT_EQ(record.uploadMb, c.uploadMb);
        EXPECT_EQ(record.durationSeconds, c.durationSeconds);
        EXPECT_EQ(record.port, c.port);
        EXPECT_EQ(record.server, c.server);
        EXPECT_EQ(record.date, c.date);
        // QDateTime equality compares instants, so 09:30+02:00 would equal 07:30 UTC even if the
        // record had kept its offset. The time spec therefore needs its own check.
        EXPECT_EQ(record.date.timeSpec(), Qt::LocalTime);
    }
}

TEST_F(SessionRecordJson, ARecordKeepsTheNewestThousandAccessEntriesAndOnlyObjects)
{
    Json entries = accessEntries(1005);
    // Both strangers go in just before the last entry, giving 1007 elements that end with
    // host1003, the text, 7, host1004. Filtering first leaves 1005 objects, and the newest 1000
    // start at host5. Cutting first would start at host7 and leave 998.
    entries.insert(entries.end() - 1, "not an entry");
    entries.insert(entries.end() - 1, 7);
    SessionRecord record;
    record.setAccessLog(entries);
    ASSERT_TRUE(record.accessLog().has_value());
    ASSERT_EQ(record.accessLog()->size(), 1000u);
    EXPECT_EQ(record.accessLog()->front()["dest"], "host5:443");
    EXPECT_EQ(record.accessLog()->back()["dest"], "host1004:443");

    // A value that is not a list clears the log set above instead of leaving it in place.
    record.setAccessLog(Json("not a list"));
    EXPECT_FALSE(record.accessLog().has_value());

    // A stored record with a longer log is cut the same way when read.
    const SessionRecord stored = sessionRecordFromJson(Json{{"node", "n"}, {"accessLog", accessEntries(1200)}});
    // 1200 entries less the newest 1000 drops host0 to host199, so host200 comes first.
    ASSERT_EQ(stored.accessLog()->size(), 1000u);
    EXPECT_EQ(stored.accessLog()->front()["dest"], "host200:443");
}

} // namespace
