#include "platform/process_runner.h"
#include "support/test_env.h"

#include <QtConcurrent/QtConcurrentRun>

using namespace solvane;
using namespace std::chrono_literals;

TEST(ProcessRunnerTest, PassesArgumentsWithoutShell)
{
    platform::SystemProcessRunner runner;
    const auto result = test::runTask(runner.run("/bin/echo", {"$(whoami)", "a b"}, 5s));
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.standardOutput, "$(whoami) a b\n");
}

TEST(ProcessRunnerTest, ReportsExitCodeAndStderr)
{
    platform::SystemProcessRunner runner;
    const auto result = runner.runBlocking("/bin/sh", {"-c", "echo oops >&2; exit 3"}, 5s);
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.standardError, "oops\n");
}

TEST(ProcessRunnerTest, MissingProgramAndTimeout)
{
    platform::SystemProcessRunner runner;
    EXPECT_FALSE(test::runTask(runner.run("/nonexistent/program", {}, 2s)).started);
    const auto slow = test::runTask(runner.run("/bin/sleep", {"5"}, 200ms));
    EXPECT_TRUE(slow.timedOut);
    EXPECT_FALSE(slow.succeeded());
}

TEST(ProcessRunnerTest, StartFailureSaysWhy)
{
    platform::SystemProcessRunner runner;
    const auto missing = test::runTask(runner.run(QStringLiteral("solvane-no-such-program"), {}, 2s));
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.startError.isEmpty());
    EXPECT_FALSE(runner.runBlocking(QStringLiteral("/nonexistent/program"), {}, 2s).startError.isEmpty());
    EXPECT_TRUE(test::runTask(runner.run(QStringLiteral("/bin/true"), {}, 2s)).startError.isEmpty());
}

TEST(ProcessRunnerTest, RunningChildrenCanBeKilledFromAnotherThread)
{
    platform::SystemProcessRunner runner;
    QFuture<platform::ProcessResult> sleeping =
        QtConcurrent::run([&runner] { return runner.runBlocking("/bin/sleep", {"60"}, 120s); });
    // Until the child is there, there is nothing to kill.
    EXPECT_TRUE(test::waitUntil([&] {
        platform::ProcessRunner::killRunningChildren();
        return sleeping.isFinished();
    }));
    const auto result = sleeping.result();
    EXPECT_TRUE(result.started);
    EXPECT_FALSE(result.timedOut);
    EXPECT_FALSE(result.succeeded());
}
