#include "platform/process_runner.h"

#include "platform/process_start_watch.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>

#include <qcoro/qcoroprocess.h>
#include <qcoro/qcorosignal.h>

#include <array>
#include <atomic>
#include <csignal>
#include <optional>

#include <unistd.h>

namespace solvane::platform {
namespace {

// Ends a child's whole process group: its own children (a shell's commands,
// a helper it started) go with it instead of running on.
void killGroup(qint64 pid)
{
    if (pid <= 0)
        return;
    if (::kill(-pid_t(pid), SIGKILL) != 0)
        ::kill(pid_t(pid), SIGKILL);
}

// The running children, one process id per slot (0: free). Read by a forced
// exit on another thread, so no lock; more children at once than slots go
// untracked.
std::array<std::atomic<qint64>, 32> g_runningChildren{};

class TrackedChild {
public:
    explicit TrackedChild(qint64 pid)
    {
        for (auto &slot : g_runningChildren) {
            qint64 free = 0;
            if (pid > 0 && slot.compare_exchange_strong(free, pid)) {
                m_slot = &slot;
                return;
            }
        }
    }
    ~TrackedChild()
    {
        if (m_slot)
            m_slot->store(0);
    }
    TrackedChild(const TrackedChild &) = delete;
    TrackedChild &operator=(const TrackedChild &) = delete;

private:
    std::atomic<qint64> *m_slot = nullptr;
};

ProcessRunner *&installedRunner()
{
    static ProcessRunner *runner = nullptr;
    return runner;
}

// The program's file: a path as it is, a bare name looked up on PATH. None,
// with the reason, when nothing there can be run.
std::optional<QString> executableFor(const QString &program, QString &reason)
{
    if (!program.contains(QLatin1Char('/'))) {
        QString found = QStandardPaths::findExecutable(program);
        if (!found.isEmpty())
            return found;
        reason = QStringLiteral("not found");
        return std::nullopt;
    }
    const QFileInfo file(program);
    if (file.isFile() && file.isExecutable())
        return program;
    reason = file.exists() ? QStringLiteral("not an executable file") : QStringLiteral("not found");
    return std::nullopt;
}

ProcessResult cannotRun(const QString &program, QString reason)
{
    // Qt names the system call ("execvp: Permission denied"); the user needs
    // the program and the reason.
    if (const qsizetype colon = reason.indexOf(QLatin1String(": ")); reason.startsWith(QLatin1String("exec")) && colon > 0)
        reason = reason.mid(colon + 2);
    ProcessResult result;
    result.startError = QStringLiteral("Cannot run %1: %2").arg(program, reason);
    return result;
}

// A process of the program in its own process group, so that the time
// limit can end everything it started.
void prepare(QProcess &process, const QString &executable, const QStringList &arguments)
{
    process.setProgram(executable);
    process.setArguments(arguments);
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
}

ProcessResult collect(QProcess &process, bool finished)
{
    ProcessResult result;
    result.started = true;
    if (!finished) {
        result.timedOut = true;
        killGroup(process.processId());
        process.waitForFinished(1000);
    } else if (process.exitStatus() == QProcess::NormalExit) {
        result.exitCode = process.exitCode();
    }
    QStringDecoder decodeOutput(QStringDecoder::Utf8);
    result.standardOutput = decodeOutput(process.readAllStandardOutput());
    result.standardOutputIsUtf8 = !decodeOutput.hasError();
    result.standardError = QString::fromUtf8(process.readAllStandardError());
    return result;
}


} // namespace

ProcessRunner &ProcessRunner::instance()
{
    static SystemProcessRunner systemRunner;
    return installedRunner() ? *installedRunner() : systemRunner;
}

void ProcessRunner::setInstance(ProcessRunner *runner) { installedRunner() = runner; }

void ProcessRunner::killRunningChildren()
{
    for (auto &slot : g_runningChildren) {
        if (const qint64 pid = slot.load(); pid > 0)
            killGroup(pid);
    }
}

QCoro::Task<ProcessResult> SystemProcessRunner::run(QString program, QStringList arguments,
                                                    std::chrono::milliseconds timeout)
{
    QString reason;
    const std::optional<QString> executable = executableFor(program, reason);
    if (!executable)
        co_return cannotRun(program, reason);
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setInputChannelMode(QProcess::ManagedInputChannel);
    prepare(process, *executable, arguments);
    {
        // A start that fails ends the wait at once, not at the time limit. The
        // watch goes right after the wait: a start noticed in the same turn of
        // the event loop as the time limit leaves a queued notice to it, which
        // would otherwise reach the ended wait while the program runs on.
        ProcessStartWatch startWatch(process);
        process.start(QIODevice::ReadOnly);
        if (process.state() == QProcess::Starting)
            co_await qCoro(&startWatch, &ProcessStartWatch::settled, timeout);
    }
    if (process.state() == QProcess::Starting || process.error() == QProcess::FailedToStart) {
        reason = process.state() == QProcess::Starting ? QStringLiteral("it did not start in time") : process.errorString();
        process.kill();
        co_return cannotRun(program, reason);
    }
    const TrackedChild tracked(process.processId());
    bool finished = process.state() == QProcess::NotRunning;
    if (!finished)
        finished = co_await qCoro(process).waitForFinished(timeout);
    co_return collect(process, finished);
}

ProcessResult SystemProcessRunner::runBlocking(const QString &program, const QStringList &arguments,
                                               std::chrono::milliseconds timeout)
{
    QString reason;
    const std::optional<QString> executable = executableFor(program, reason);
    if (!executable)
        return cannotRun(program, reason);
    QProcess process;
    prepare(process, *executable, arguments);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(int(timeout.count()))) {
        reason = process.errorString();
        process.kill();
        return cannotRun(program, reason);
    }
    const TrackedChild tracked(process.processId());
    const bool finished = process.waitForFinished(int(timeout.count()));
    return collect(process, finished);
}

} // namespace solvane::platform
