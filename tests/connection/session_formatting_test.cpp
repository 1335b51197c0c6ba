// Texts of the history: figures, durations, dates, the session log and the
// accessed domains, with local time pinned to UTC.

#include "connection/session_formatting.h"
#include "support/utc_time_zone.h"

#include <gtest/gtest.h>

using namespace solvane;
using namespace solvane::connection;
using util::Json;

namespace {

class SessionFormatting : public ::testing::Test {
protected:
    // As a fixture member the zone is pinned before a test body runs and stays pinned until the
    // fixture is destroyed. Without it the clock times expected below would depend on the machine.
    test::UtcTimeZone utc;
};

TEST_F(SessionFormatting, Megabytes)
{
    // Zero and negative amounts both give "0 MB". Below 1 MB the figure is in whole KB, rounded:
    // 0.999 * 1024 = 1022.976 gives 1023, while 0.0001 * 1024 = 0.1024 gives 0 and keeps the KB
    // unit. 1 and 1024 are the exact points where MB and GB begin.
    const std::pair<double, const char *> cases[] = {
        {-3, "0 MB"},      {0, "0 MB"},          {0.0001, "0 KB"},    {0.5, "512 KB"},     {0.999, "1023 KB"},
        {1, "1.00 MB"},    {1.234, "1.23 MB"},   {1023.99, "1023.99 MB"}, {1024, "1.00 GB"}, {2048, "2.00 GB"},
    };
    for (const auto &[megabytes, expected] : cases)
        EXPECT_EQ(formatMegabytes(megabytes), expected) << megabytes;
}

TEST_F(SessionFormatting, Durations)
{
    // Smaller units stay once a larger one appears, even at zero (3600 is "1h 0m 0s"). Hours don't
    // roll over into days: 90061 = 25 * 3600 + 61, hence 25h 1m 1s.
    const std::pair<qint64, const char *> cases[] = {
        {-5, "-"}, {0, "-"}, {1, "1s"}, {59, "59s"}, {60, "1m 0s"}, {61, "1m 1s"}, {3599, "59m 59s"},
        {3600, "1h 0m 0s"}, {3725, "1h 2m 5s"}, {90061, "25h 1m 1s"},
    };
    for (const auto &[seconds, expected] : cases)
        EXPECT_EQ(formatSessionDuration(seconds), expected) << seconds;
}

TEST_F(SessionFormatting, DatesAreLocalAndZeroPadded)
{
    // Seconds are cut off, not rounded, so 05:04:59 stays 05:04.
    EXPECT_EQ(formatSessionDate(QDateTime(QDate(2024, 3, 7), QTime(5, 4, 59))), "2024-03-07 05:04");
    // A time with its own offset is converted first: 23:59 at one hour ahead of UTC is 22:59
    // local.
    EXPECT_EQ(formatSessionDate(QDateTime(QDate(2024, 12, 31), QTime(23, 59), Qt::OffsetFromUTC, 3600)),
              "2024-12-31 22:59");
}

TEST_F(SessionFormatting, SessionLogOfASignedInRecord)
{
    // Server, network and duration keep their defaults, and the log then has no line for them. The
    // total adds the raw figures before formatting: 0.5 + 1.234 = 1.734, shown as 1.73 MB.
    settings::SessionRecord record;
    record.date = QDateTime(QDate(2024, 5, 1), QTime(9, 30, 15));
    record.node = QStringLiteral("Tokyo 01");
    record.uploadMb = 0.5;
    record.downloadMb = 1.234;
    record.protocol = QStringLiteral("trojan");
    EXPECT_EQ(buildSessionLog(record), "[2024-05-01 09:30] Session started\n"
                                       "  Node: Tokyo 01\n"
                                       "  Protocol: trojan\n"
                                       "  Upload: 512 KB\n"
                                       "  Download: 1.23 MB\n"
                                       "  Total: 1.73 MB\n"
                                       "[2024-05-01 09:30] Session ended");
    // With no access log set, the full text adds neither the domains heading nor a blank line.
    EXPECT_EQ(sessionFullText(record), buildSessionLog(record));
}

TEST_F(SessionFormatting, FullTextOfAFreeModeRecordWithAccessedDomains)
{
    settings::SessionRecord record;
    record.date = QDateTime(QDate(2024, 5, 1), QTime(23, 5));
    record.node = QStringLiteral("HK");
    record.durationSeconds = 3725;
    record.server = QStringLiteral("hk.example.com");
    record.protocol = QStringLiteral("vless");
    record.network = QStringLiteral("ws");
    record.uploadMb = 2048;
    // Times are seconds since the epoch; 1714604700 is 23:05:00 UTC on the record's day. An entry
    // without a usable time loses only its bracketed prefix, one without an outbound keeps the
    // arrow, and a numeric destination is printed as text.
    record.setAccessLog(Json::array({
        {{"dest", "example.com:443"}, {"out", "p0"}, {"ts", 1714604700}},
        {{"dest", ""}, {"out", "p0"}, {"ts", 1714604701}},        // no destination: skipped
        {{"dest", "10.0.0.1:80"}, {"out", "d0"}, {"ts", 0}},      // no time
        {{"dest", "api.example.com:443"}, {"ts", 1714604702.9}}, // whole seconds; no outbound
        {{"dest", 8080}, {"out", "x0"}, {"ts", "1714604703"}},    // a text time is no time
    }));
    EXPECT_EQ(sessionFullText(record), "[2024-05-01 23:05] Session started\n"
                                       "  Node: HK\n"
                                       "  Server: hk.example.com:0\n"
                                       "  Protocol: vless\n"
                                       "  Transport: ws\n"
                                       "  Duration: 1h 2m 5s\n"
                                       "  Upload: 2.00 GB\n"
                                       "  Download: 0 MB\n"
                                       "  Total: 2.00 GB\n"
                                       "[2024-05-01 23:05] Session ended\n"
                                       "\n"
                                       "--- Accessed Domains ---\n"
                                       "[23:05:00] example.com:443 -> p0\n"
                                       "10.0.0.1:80 -> d0\n"
                                       "[23:05:02] api.example.com:443 -> \n"
                                       "8080 -> x0");
}

TEST_F(SessionFormatting, AccessLogWithoutEntriesGivesNoText)
{
    EXPECT_EQ(formatAccessLog(Json::array()), "");
    // A missing destination is skipped just like an empty one, so a log made only of such entries
    // equals an empty log.
    EXPECT_EQ(formatAccessLog(Json::array({{{"out", "p0"}}})), "");
}

} // namespace
