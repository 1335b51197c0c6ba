#include "account/account_test_env.h"

#include "diagnostics/breadcrumb_log.h"
#include "diagnostics/crash_report.h"
#include "diagnostics/log_redaction.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

using namespace solvane;
using diagnostics::BreadcrumbLog;
using diagnostics::CrashReport;

namespace {

class CrashReportTest : public test::IsolatedEnvironment {
protected:
    void SetUp() override
    {
        IsolatedEnvironment::SetUp();
        BreadcrumbLog::instance().clear();
        // The directory is worked out once per process; each test has its own root.
        report = std::make_unique<CrashReport>();
    }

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
    const Case cases[] = {
        {"mail alice.b@example.org now", "mail <EMAIL> now"},
        {"at 1700000000 seconds", "at <PHONE> seconds"},
        {"peer 10.1.2.3 refused", "peer <IP> refused"},
        {"via 2001:db8:0:0:0:0:0:1", "via <IPv6>"},
        {R"(C:\Users\bob\file)", R"(C:\Users\<USER>\file)"},
        {"/home/carol/x and /Users/dan", "/Users/<USER>/x and /Users/<USER>"},
        {"Password = hunter2 and TOKEN:abc", "<REDACTED> and <REDACTED>"},
        {"id 123e4567-e89b-12d3-a456-42661ABCDEFF", "id <UUID>"},
        // The review's probes.
        {"Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln", "Authorization: <REDACTED>"},
        {"header authorization=Basic dXNlcjpwYXNz;", "header authorization: <REDACTED>;"},
        {"sent with bearer abc.DEF-123_x", "sent with Bearer <REDACTED>"},
        {R"(body {"token":"t-0123","ok":true})", R"(body {"token":"<REDACTED>","ok":true})"},
        {R"({"password": "p\"w", "email_verified": 1})", R"({"password":"<REDACTED>", "email_verified": 1})"},
        {R"({"access_token":"abc","refresh_token": "def","session_id":42})",
         R"({"access_token":"<REDACTED>","refresh_token":"<REDACTED>","session_id":"<REDACTED>"})"},
        {"cookie sid=s%3Aabc123; path=/", "cookie sid=<REDACTED>; path=/"},
        {"PHPSESSID=9f86d081884c7d65 and session_id: abc", "PHPSESSID=<REDACTED> and session_id=<REDACTED>"},
        // URLs keep their scheme and host only: path tokens, queries and user parts go.
        {"https://panel.example.net/path", "https://panel.example.net"},
        {"GET https://sub.example.com/api/v1/client/subscribe/7f3a9b2c5d8e1f40 failed",
         "GET https://sub.example.com failed"},
        {"fetch https://user:pw@sub.example.com:8443/s/abc?token=x#frag.", "fetch https://sub.example.com"},
        {"open http://[2001:db8::1]:80/a?b=c", "open http://[2001:db8::1]"},
        {"wss://ws.example.org/socket?auth=1 closed", "wss://ws.example.org closed"},
        // Other schemes are credentials as a whole: share links, subscription pseudo URLs.
        {"bad link vless://6f1c2a3b@node.example:443?security=tls#Tokyo here", "bad link vless://<REDACTED> here"},
        {"tern-v2-raw://vmess://eyJpZCI6IjEyMyJ9", "tern-v2-raw://<REDACTED>"},
        {"plain words stay: no token here", "plain words stay: no token here"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(diagnostics::redactLogText(c.input), c.expected) << c.input;
}

TEST(BreadcrumbLogTest, KeepsTheLastFifty)
{
    BreadcrumbLog log;
    for (int i = 1; i <= 51; ++i)
        log.add("state", QString::number(i));
    ASSERT_EQ(log.entries().size(), 50u);
    EXPECT_EQ(log.entries().front().message, "2");
    EXPECT_EQ(log.entries().back().message, "51");
}

TEST(BreadcrumbLogTest, JsonFormNamesOnlyANonInfoLevel)
{
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(1700000000999, Qt::UTC);
    EXPECT_EQ(diagnostics::breadcrumbToJson({time, "state", "tunnel connected"}).dump(),
              R"({"t":1700000000,"c":"state","m":"tunnel connected"})");
    EXPECT_EQ(diagnostics::breadcrumbToJson({time, "error", "boom", diagnostics::BreadcrumbLevel::error}).dump(),
              R"({"t":1700000000,"c":"error","m":"boom","l":"error"})");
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
    const int lineLength = 8 + 15 + 3 + 80 + 1; // "HH:MM:SS [user_action] NN xxx\n"
    EXPECT_EQ(text.count(QChar(10)), BreadcrumbLog::kTextLimit / lineLength);
}

TEST_F(CrashReportTest, WritesTruncatedRedactedRecord)
{
    diagnostics::addBreadcrumb("user_action", "login as eve@example.com");
    util::Json extra = {{"k", std::string(1000, 'v')}};
    test::runTask(report->recordCrash("platform_error", QString(5000, 'e'), "token=abc " + QString(5000, 's'), extra));

    const util::Json record = onlyRecord();
    const std::vector<std::string> keys = {"crash_type", "stack_trace", "error_message", "app_version",
                                           "build_number", "platform", "os_version", "device_id",
                                           "timestamp", "breadcrumbs", "extra"};
    std::vector<std::string> actual;
    for (auto it = record.begin(); it != record.end(); ++it)
        actual.push_back(it.key());
    EXPECT_EQ(actual, keys);
    EXPECT_EQ(record["error_message"], std::string(2048, 'e') + "...[truncated]");
    EXPECT_TRUE(record["stack_trace"].get<std::string>().starts_with("<REDACTED> sss"));
    EXPECT_TRUE(record["stack_trace"].get<std::string>().ends_with("...[truncated]"));
    EXPECT_NE(record["breadcrumbs"].get<std::string>().find("<EMAIL>"), std::string::npos);
    EXPECT_EQ(record["app_version"], "1.1.6");
    EXPECT_FALSE(record.contains("tunnel_connected"));
}

TEST_F(CrashReportTest, ExtraOverLimitIsLeftOutAndTunnelStateIsAsked)
{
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
    test::runTask(report->recordCrash("t", "m", "s"));
    const QStringList names = QDir(directory).entryList(QDir::Files);
    EXPECT_EQ(names.size(), 10);
    EXPECT_FALSE(names.contains("crash_1.json"));
    EXPECT_TRUE(names.contains("crash_10.json"));
}

namespace solvane::test {
namespace {

// Uploads and clean-up against the fake panel.
class CrashUploadTest : public AccountEnvironment {
protected:
    void SetUp() override
    {
        AccountEnvironment::SetUp();
        report = std::make_unique<CrashReport>();
        report->setDeviceIdProvider([] { return account::DeviceManager::instance().deviceId().value_or(QString()); });
    }

    QString writeFile(const QString &name, const QByteArray &content)
    {
        const QString path = report->crashLogDirectory() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    util::Json reports() { return panel.command({{"cmd", "crash_reports"}})["reports"]; }

    std::unique_ptr<CrashReport> report;
};

TEST_F(CrashUploadTest, DeliveredFilesGoAndTheOthersWait)
{
    runTask(account::DeviceManager::instance().computeDeviceId());
    panel.command({{"cmd", "refuse_crash_type"}, {"crash_type", "B"}});
    const QString a = writeFile("crash_1.json", R"({"crash_type":"A","device_id":"old-id","error_message":"boom",)"
                                                R"("platform":"macos","timestamp":1700000000,"extra":{"k":1}})");
    const QString b = writeFile("crash_2.json", R"({"crash_type":"B","tunnel_connected":true})");
    const QString c = writeFile("crash_3.json", "not json");
    writeFile("notes.txt", "{}");

    runTask(report->uploadPendingCrashReports());
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_TRUE(QFile::exists(b));
    EXPECT_TRUE(QFile::exists(c));

    const util::Json sent = reports();
    ASSERT_EQ(sent.size(), 1u);
    const util::Json expected = {
        {"device_id", "device-under-test"}, {"crash_type", "A"}, {"app_version", "1.1.6"}, {"build_number", "125"},
        {"os_type", "macos"}, {"os_version", util::toStd(QSysInfo::productVersion())}, {"stack_trace", ""},
        {"logs", "boom"}, {"breadcrumbs", ""}, {"tunnel_connected", nullptr}, {"timestamp", 1700000000},
    };
    EXPECT_EQ(sent[0].dump(), expected.dump());
    // A public action: no session token is sent.
    EXPECT_TRUE(actionRequests("device.crash_report")[0]["envelope"]["s"].is_null());
}

TEST_F(CrashUploadTest, RecordsCarryTheDeviceId)
{
    runTask(account::DeviceManager::instance().computeDeviceId());
    runTask(report->recordCrash("t", "m", "s"));
    const QStringList files = report->listPendingCrashReports();
    ASSERT_EQ(files.size(), 1);
    QFile file(files[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ((*util::parseJson(file.readAll().toStdString()))["device_id"], "device-under-test");
}

TEST_F(CrashUploadTest, FilesOlderThanSevenDaysAreCleanedUp)
{
    const QDateTime now = QDateTime::currentDateTime();
    struct Case {
        const char *name;
        QDateTime modified;
        bool kept;
    };
    const Case cases[] = {
        {"crash_1.json", now.addDays(-8), false},
        {"crash_2.json", now.addDays(-6), true},
        {"broken.json", now.addDays(-30), false},
        {"old.txt", now.addDays(-30), true},
    };
    for (const Case &c : cases) {
        const QString path = writeFile(c.name, "{}");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(c.modified, QFileDevice::FileModificationTime));
    }
    report->cleanupOldCrashReports();
    for (const Case &c : cases)
        EXPECT_EQ(QFile::exists(report->crashLogDirectory() + "/" + c.name), c.kept) << c.name;
}

} // namespace
} // namespace solvane::test
