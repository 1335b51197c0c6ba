// The once-per-process security start-up against the fake panel, on a manual
// clock: its phases, the 8 s airport limit, a failed start, and the
// background tasks 3 s after a successful one.
#include "account_test_env.h"

#include "account/security_startup.h"
#include "diagnostics/crash_report.h"
#include "panel/airport_service.h"
#include "panel/encrypted_http.h"

#include <QDir>
#include <QFile>

namespace solvane::test {
namespace {

using account::SecurityStartup;
using namespace std::chrono_literals;

class SecurityStartupTest : public AccountEnvironment {
protected:
    void SetUp() override
    {
        AccountEnvironment::SetUp();
        // The manual clock goes in before the services are reset, so that what they build next
        // runs on it.
        platform::Clock::setInstance(&clock);
        SecurityStartup::resetInstance();
        panel::AirportService::resetInstance();
    }
    void TearDown() override
    {
        // Lets held replies go before the services that wait for them are dropped.
        panel.release();
        SecurityStartup::resetInstance();
        panel::AirportService::resetInstance();
        // The clock is a member of this fixture, so the global pointer to it is cleared before the
        // fixture is destroyed.
        platform::Clock::setInstance(nullptr);
        AccountEnvironment::TearDown();
    }

    // Counts the lines instead of looking for one, so that a phase which runs twice shows up as 2.
    int linesWith(const LogCapture &log, const QString &fragment) const
    {
        const QStringList lines = log.lines();
        return int(std::count_if(lines.begin(), lines.end(), [&](const QString &l) { return l.contains(fragment); }));
    }
    // A waiting crash report in the process-wide crash folder.
    QString writeCrashFile(const QString &name)
    {
        const QString dir = diagnostics::CrashReport::instance().crashLogDirectory();
        // Reports left by an earlier case would be uploaded as well, and the test expects the
        // panel's count to grow by exactly one.
        for (const QString &old : QDir(dir).entryList(QDir::Files))
            QFile::remove(dir + "/" + old);
        const QString path = dir + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The report's timestamp is in seconds, the clock's in milliseconds.
        file.write(QStringLiteral(R"({"crash_type":"platform_error","error_message":"boom","timestamp":%1})")
                       .arg(clock.nowMs() / 1000)
                       .toUtf8());
        return path;
    }
    util::Json crashReports() { return panel.command({{"cmd", "crash_reports"}})["reports"]; }

    platform::ManualClock clock{QDateTime::currentMSecsSinceEpoch()};
};

TEST_F(SecurityStartupTest, RunsItsPhasesOnceAndTheBackgroundTasksThreeSecondsLater)
{
    struct Case {
        const char *label;
        std::optional<bool> crashReports; // the stored preference
        bool uploaded;
    };
    // The order matters: the first case needs the preference unset, and the second one stores a
    // value that the loop does not take away again.
    const Case cases[] = {{"preference absent", std::nullopt, true}, {"preference false", false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Start-up works once per instance, so each case needs a new one.
        SecurityStartup::resetInstance();
        if (c.crashReports)
            preferences().setValue("settings_crash_report", *c.crashReports);
        const QString crashFile = writeCrashFile(QStringLiteral("crash_%1.json").arg(c.uploaded));
        // The fake panel keeps its reports from one case to the next, so the upload is measured
        // against the count before the start.
        const int reportsBefore = int(crashReports().size());
        LogCapture log;

        const account::SecurityInitResult first = runTask(account::initializeSecurity());
        EXPECT_TRUE(first.success);
        EXPECT_FALSE(first.error);
        for (const char *line : {"[Security] Phase 1: Core initialization...", "[Security] Phase 2: RSA key migration...",
                                 "[Security] Phase 3: Parallel initialization...",
                                 "[Security] Core initialization completed"})
            EXPECT_EQ(linesWith(log, line), 1) << line;
        EXPECT_TRUE(panel::EncryptedHttp::instance().isInitialized());
        EXPECT_TRUE(panel::airportService().ready());
        // A repeated call reports success too, but the phase count below must stay at 1.
        EXPECT_TRUE(runTask(account::initializeSecurity()).success);
        EXPECT_EQ(linesWith(log, "Phase 1"), 1) << "only the first run does work";

        // 2999 ms and then 1 ms more make exactly 3 s, which pins the delay from both sides.
        clock.advance(2999ms);
        EXPECT_FALSE(log.contains("[Security] Background tasks completed"));
        clock.advance(1ms);
        ASSERT_TRUE(waitUntil([&] { return log.contains("[Security] Background tasks completed"); }));
        EXPECT_TRUE(log.contains("[AnomalyDetectionInitializer] 异常检测系统初始化完成"));
        if (c.uploaded) {
            EXPECT_TRUE(waitUntil([&] { return int(crashReports().size()) == reportsBefore + 1; }));
            EXPECT_TRUE(waitUntil([&] { return !QFile::exists(crashFile); }));
        } else {
            // The background tasks have already logged their end here, so an upload that was going
            // to happen would have had its turn.
            EXPECT_EQ(int(crashReports().size()), reportsBefore);
            EXPECT_TRUE(QFile::exists(crashFile));
        }
        clock.advance(10s);
        EXPECT_EQ(linesWith(log, "Background tasks completed"), 1) << "scheduled once";
    }
}

TEST_F(SecurityStartupTest, AHangingAirportInitEndsAfterEightSecondsAndStillSucceeds)
{
    // The panel accepts the bootstrap request but holds its reply until release(), so only the
    // time limit can end the wait.
    panel.addRule({{"match", {{"path", "/api/v2/bootstrap"}}}, {"hold", true}});
    LogCapture log;
    std::optional<account::SecurityInitResult> result;
    // The lambda has a name because its captures live in the lambda object, and the coroutine
    // still uses them after the first suspension. A temporary would be gone by then.
    auto body = [&]() -> QCoro::Task<> { result = co_await account::initializeSecurity(); };
    auto running = body();
    // The clock may move only once the bootstrap request is out and the other step is done;
    // otherwise the 8 s would not be measured from a wait that is already running.
    ASSERT_TRUE(waitUntil([&] {
        return !panel.requests("/api/v2/bootstrap").empty() && panel::EncryptedHttp::instance().isInitialized();
    }));
    clock.advance(7999ms);
    // Gives a wait that ended too early the chance to set the result, so that the next check means
    // something.
    QCoreApplication::processEvents();
    EXPECT_FALSE(result);
    // 7999 ms and 1 ms make the full 8 s.
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->success);
    EXPECT_TRUE(log.contains("[Security] Airport init timeout, using default config"));
    EXPECT_TRUE(log.contains("[Security] Core initialization completed"));
    // Not cancelled: the held bootstrap still sets the configuration when it answers.
    EXPECT_FALSE(panel::airportService().ready());
    panel.release();
    EXPECT_TRUE(waitUntil([] { return panel::airportService().ready(); }));
}

TEST_F(SecurityStartupTest, AFailedQueryClientStartFailsAndStartsOverNextTime)
{
    // Counts the runs of the failing step, to show that the second call really starts over and
    // does not repeat a stored failure.
    int queryStarts = 0;
    SecurityStartup::instance().setParallelSteps({
        [&queryStarts]() -> QCoro::Task<> {
            ++queryStarts;
            // The co_return below is not reached, but it makes the lambda a coroutine. The
            // exception is thus kept in the task and appears when the task is awaited, not when
            // the lambda is called.
            throw std::runtime_error("storage unavailable");
            co_return;
        },
        []() -> QCoro::Task<> { co_await panel::airportService().initializeAirport(); },
    });
    LogCapture log;
    const account::SecurityInitResult failed = runTask(account::initializeSecurity());
    EXPECT_FALSE(failed.success);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->toStdString(), "安全模块初始化失败: storage unavailable");
    EXPECT_TRUE(log.contains("[Security] Initialization failed: storage unavailable"));
    // The airport step is ready although its neighbour threw, so one failure does not cut the
    // other step short.
    EXPECT_TRUE(panel::airportService().ready()) << "both steps ran to their end";
    // 5 s is well past the 3 s delay, so background tasks scheduled by the failed start would have
    // run by now.
    clock.advance(5s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(log.contains("Background tasks completed"));

    // The injected steps are still in place, so this run fails the same way; what counts is that
    // it ran at all.
    const account::SecurityInitResult again = runTask(account::initializeSecurity());
    EXPECT_FALSE(again.success);
    EXPECT_EQ(queryStarts, 2);
    EXPECT_EQ(int(log.lines().filter("[Security] Phase 1").size()), 2);
}

} // namespace
} // namespace solvane::test
