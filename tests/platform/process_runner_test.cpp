#include "platform/process_runner.h"
#include "support/test_env.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <array>
#include <functional>
#include <thread>

using namespace solvane;
using namespace std::chrono_literals;

namespace {

// Whether the process still runs: a zombie waiting for its parent does not.
bool processRuns(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text[close + 2] != 'Z' && text[close + 2] != 'X';
}

// The process id a command printed on its first line.
qint64 printedPid(const platform::ProcessResult &result)
{
    return result.standardOutput.section(QLatin1Char('\n'), 0, 0).trimmed().toLongLong();
}

} // namespace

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

// The probe: a shell whose command outlives it. The time limit ends the whole
// group, the shell's children included, for both forms of run.
TEST(ProcessRunnerTest, ATimeLimitEndsTheProgramsWholeProcessGroup)
{
    platform::SystemProcessRunner runner;
    // Prints the child's id, then waits for it (60 s).
    const QStringList script{"-c", "sleep 60 & echo $!; wait"};
    struct Case {
        const char *label;
        std::function<platform::ProcessResult()> run;
    };
    const Case cases[] = {
        {"run", [&] { return test::runTask(runner.run("/bin/sh", script, 300ms)); }},
        {"runBlocking", [&] { return runner.runBlocking("/bin/sh", script, 300ms); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const platform::ProcessResult result = c.run();
        EXPECT_TRUE(result.timedOut);
        const qint64 child = printedPid(result);
        ASSERT_GT(child, 0) << result.standardOutput.toStdString();
        EXPECT_TRUE(test::waitUntil([&] { return !processRuns(child); })) << "the shell's child runs on";
    }
    // A forced exit of the application ends the groups too. The shell notes
    // its child's id in a file, as its output is only read at its end.
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("child.pid"));
    const QStringList noting{"-c", "sleep 60 & echo $! > \"$1\"; wait", "sh", pidFile};
    QFuture<platform::ProcessResult> running = QtConcurrent::run([&runner, &noting] {
        return runner.runBlocking("/bin/sh", noting, 120s);
    });
    const auto notedChild = [&pidFile]() -> qint64 {
        QFile file(pidFile);
        const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        return text.endsWith('\n') ? text.trimmed().toLongLong() : 0;
    };
    ASSERT_TRUE(test::waitUntil([&] { return notedChild() > 0; }));
    const qint64 child = notedChild();
    ASSERT_GT(child, 0);
    EXPECT_TRUE(test::waitUntil([&] {
        platform::ProcessRunner::killRunningChildren();
        return running.isFinished();
    }));
    EXPECT_TRUE(test::waitUntil([&] { return !processRuns(child); }));
}

// A program that is not there fails at once, not at the end of its time
// limit, with a message that names it (the DNS flush without resolvectl).
TEST(ProcessRunnerTest, AProgramThatCannotStartFailsAtOnceNamingIt)
{
    platform::SystemProcessRunner runner;
    QTemporaryDir dir;
    const auto script = [&](const QString &name, const QByteArray &content, QFile::Permissions permissions) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        EXPECT_TRUE(file.setPermissions(permissions));
        return file.fileName();
    };
    const QString notExecutable = script("not-executable", "#!/bin/sh\n", QFile::ReadOwner | QFile::WriteOwner);
    // Found and executable, but the system cannot start it: only the start itself fails.
    const QString missingInterpreter =
        script("missing-interpreter", "#!/nonexistent/interpreter\n", QFile::ReadOwner | QFile::ExeOwner);
    struct Case {
        QString program;
        std::optional<QString> startError; // none: only the start of the text is known
    };
    const Case cases[] = {
        {"solvane-no-such-program", "Cannot run solvane-no-such-program: not found"},
        {"/nonexistent/program", "Cannot run /nonexistent/program: not found"},
        {notExecutable, "Cannot run " + notExecutable + ": not an executable file"},
        {dir.path(), "Cannot run " + dir.path() + ": not an executable file"},
        {missingInterpreter, std::nullopt},
    };
    // Far longer than the test may wait.
    constexpr std::chrono::minutes kLongLimit{2};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        std::optional<platform::ProcessResult> result;
        std::exception_ptr error;
        bool done = false;
        auto task = test::detail::capture(runner.run(c.program, {}, kLongLimit), result, error, done);
        EXPECT_TRUE(test::waitUntil([&] { return done; })) << "still waiting to start";
        test::detail::spinUntil(done);
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->started);
        const platform::ProcessResult blocking = runner.runBlocking(c.program, {}, kLongLimit);
        const std::array<const platform::ProcessResult *, 2> both{&*result, &blocking};
        for (const platform::ProcessResult *r : both) {
            EXPECT_FALSE(r->started);
            EXPECT_TRUE(r->startError.startsWith("Cannot run " + c.program + ": ")) << r->startError.toStdString();
            EXPECT_FALSE(r->startError.contains("execvp")) << r->startError.toStdString();
            if (c.startError) {
                EXPECT_EQ(r->startError, *c.startError);
            }
        }
    }
}

// The start and the time limit becoming due in one turn of the event loop: the
// start's notice, queued behind the time limit, must not reach a wait that has
// already ended while the program runs on.
TEST(ProcessRunnerTest, AStartNoticedAsItsTimeLimitPassesEndsTheWaitOnce)
{
    platform::SystemProcessRunner runner;
    for (int attempt = 0; attempt < 5; ++attempt) {
        QCoro::Task<platform::ProcessResult> run =
            runner.run(QStringLiteral("/bin/sleep"), {QStringLiteral("0.3")}, 30ms);
        std::this_thread::sleep_for(150ms);
        const platform::ProcessResult result = test::runTask(std::move(run));
        EXPECT_FALSE(result.succeeded());
    }
}
