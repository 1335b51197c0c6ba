/*
 * Covers the path of a crash record: text is stripped of sensitive values, recent breadcrumbs are
 * kept within a count and a text limit, and both end up in a JSON file whose fields have limits of
 * their own. The redaction and breadcrumb tests need no files. Those on the fixture let a new
 * CrashReport write under the test's own root and then read back what is there.
 */
#include "account/breadcrumb_log.h"
#include "account/crash_report.h"
#include "account/log_redaction.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>

using namespace solvane;
using account::BreadcrumbLog;
using account::CrashReport;

namespace {

class CrashReportTest : public test::IsolatedEnvironment {
protected:
    void SetUp() override
    {
        IsolatedEnvironment::SetUp();
        // addBreadcrumb writes to a log shared by the process, so entries of an earlier test would
        // turn up in this one's record.
        BreadcrumbLog::instance().clear();
        // The directory is worked out once per process; each test has its own root.
        report = std::make_unique<CrashReport>();
    }

    // Expects exactly one pending file, so it fits a test that has recorded a single crash.
    util::Json onlyRecord()
    {
        const QStringList files = report->listPendingCrashReports();
        EXPECT_EQ(files.size(), 1);
        QFile file(files.value(0));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return *util::parseJson(file.readAll().toStdString());
    }

    std::unique_ptr<CrashReport> report;
};

} // namespace

TEST(LogRedactionTest, ReplacesSensitiveText)
{
    struct Case {
        const char *input;
        const char *expected;
    };
    // The patterns go by shape, not meaning: the ten digits of a Unix time count as a phone
    // number. A home directory comes out under /Users even when it went in under /home, keywords
    // match in either case and with "=" or ":", and a plain host name in a URL stays.
    const Case cases[] = {
        {"mail alice.b@example.org now", "mail <EMAIL> now"},
        {"at 1700000000 seconds", "at <PHONE> seconds"},
        {"peer 10.1.2.3 refused", "peer <IP> refused"},
        {"via 2001:db8:0:0:0:0:0:1", "via <IPv6>"},
        {R"(C:\Users\bob\file)", R"(C:\Users\<USER>\file)"},
        {"/home/carol/x and /Users/dan", "/Users/<USER>/x and /Users/<USER>"},
        {"Password = hunter2 and TOKEN:abc", "<REDACTED> and <REDACTED>"},
        {"id 123e4567-e89b-12d3-a456-42661ABCDEFF", "id <UUID>"},
        {"https://panel.example.net/path", "https://panel.example.net/path"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(account::redactLogText(c.input), c.expected) << c.input;
}

TEST(BreadcrumbLogTest, KeepsTheLastFifty)
{
    // With 51 entries added and 50 kept, "1" drops out and "2" becomes the oldest.
    BreadcrumbLog log;
    for (int i = 1; i <= 51; ++i)
        log.add("state", QString::number(i));
    ASSERT_EQ(log.entries().size(), 50u);
    EXPECT_EQ(log.entries().front().message, "2");
    EXPECT_EQ(log.entries().back().message, "51");
}

TEST(BreadcrumbLogTest, TextStopsAtTheLimitKeepingTheOldest)
{
    BreadcrumbLog log;
    for (int i = 0; i < 50; ++i)
        log.add("user_action", QString("%1 ").arg(i, 2, 10, QChar('0')) + QString(80, 'x'));
    const QString text = log.text();
    EXPECT_LE(text.size(), BreadcrumbLog::kTextLimit);
    EXPECT_TRUE(text.contains("] 00 "));
    EXPECT_FALSE(text.contains("] 49 "));
    // A line is 8 + 15 + 3 + 80 + 1 = 107 characters, so all fifty would need 5350. The division
    // below rounds down: a line that would cross the limit is left out whole, not cut.
    const int lineLength = 8 + 15 + 3 + 80 + 1; // "HH:MM:SS [user_action] NN xxx\n"
    EXPECT_EQ(text.count(QChar(10)), BreadcrumbLog::kTextLimit / lineLength);
}

TEST_F(CrashReportTest, WritesTruncatedRedactedRecord)
{
    account::addBreadcrumb("user_action", "login as eve@example.com");
    util::Json extra = {{"k", std::string(1000, 'v')}};
    test::runTask(report->recordCrash("platform_error", QString(5000, 'e'), "token=abc " + QString(5000, 's'), extra));

    const util::Json record = onlyRecord();
    // The order counts too. It is not alphabetical, so the comparison also shows that the record
    // keeps its keys as they were inserted.
    const std::vector<std::string> keys = {"crash_type", "stack_trace", "error_message", "app_version",
                                           "build_number", "platform", "os_version", "device_id",
                                           "timestamp", "breadcrumbs", "extra"};
    std::vector<std::string> actual;
    for (auto it = record.begin(); it != record.end(); ++it)
        actual.push_back(it.key());
    EXPECT_EQ(actual, keys);
    // Of the 5000 characters 2048 stay, and the marker is added on top of them, not counted within
    // the limit.
    EXPECT_EQ(record["error_message"], std::string(2048, 'e') + "...[truncated]");
    EXPECT_TRUE(record["stack_trace"].get<std::string>().starts_with("<REDACTED> sss"));
    EXPECT_TRUE(record["stack_trace"].get<std::string>().ends_with("...[truncated]"));
    EXPECT_NE(record["breadcrumbs"].get<std::string>().find("<EMAIL>"), std::string::npos);
    EXPECT_EQ(record["app_version"], "1.1.6");
    // With no provider set the key is missing altogether, rather than false.
    EXPECT_FALSE(record.contains("tunnel_connected"));
}

TEST_F(CrashReportTest, ExtraOverLimitIsLeftOutAndTunnelStateIsAsked)
{
    // The text of 1017 characters makes 1025 in all and is dropped; the 1000 of the test before
    // make 1008 and are kept.
    report->setTunnelStateProvider([]() -> QCoro::Task<bool> { co_return true; });
    // {"k":"..."} is 8 characters around the text.
    test::runTask(report->recordCrash("t", "m", "s", util::Json{{"k", std::string(1017, 'v')}}));
    const util::Json record = onlyRecord();
    EXPECT_FALSE(record.contains("extra"));
    EXPECT_EQ(record["tunnel_connected"], true);
}

TEST_F(CrashReportTest, TenPendingFilesLoseTheOldestByName)
{
    const QString directory = report->crashLogDirectory();
    for (int i = 1; i <= 10; ++i) {
        QFile file(directory + QString("/crash_%1.json").arg(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
    }
    // The eleventh file pushes one out. By name that is crash_1.json, which sorts ahead of
    // crash_10.json because "." comes before "0".
    test::runTask(report->recordCrash("t", "m", "s"));
    const QStringList names = QDir(directory).entryList(QDir::Files);
    EXPECT_EQ(names.size(), 10);
    EXPECT_FALSE(names.contains("crash_1.json"));
    EXPECT_TRUE(names.contains("crash_10.json"));
}
