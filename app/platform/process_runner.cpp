#include "platform/process_runner.h"

#include <QProcess>
#include <QStringDecoder>

#include <qcoro/qcoroprocess.h>

#include <array>
#include <atomic>
#include <csignal>

namespace solvane::platform {
namespace {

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

ProcessResult collect(QProcess &process, bool finished)
{
    ProcessResult result;
    result.started = true;
    if (!finished) {
        result.timedOut = true;
        process.kill();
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

ProcessResult notStarted(const QProcess &process)
{
    ProcessResult result;
    result.startError = process.errorString();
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
            ::kill(pid_t(pid), SIGKILL);
    }
}

QCoro::Task<ProcessResult> SystemProcessRunner::run(QString program, QStringList arguments,
                                                    std::chrono::milliseconds timeout)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setInputChannelMode(QProcess::ManagedInputChannel);
    auto coProcess = qCoro(process);
    const bool started = co_await coProcess.start(program, arguments, QIODevice::ReadOnly, timeout);
    if (!started)
        co_return notStarted(process);
    const TrackedChild tracked(process.processId());
    const bool finished = co_await coProcess.waitForFinished(timeout);
    co_return collect(process, finished);
}

ProcessResult SystemProcessRunner::runBlocking(const QString &program, const QStringList &arguments,
                                               std::chrono::milliseconds timeout)
{
    QProcess process;
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(int(timeout.count())))
        return notStarted(process);
    const TrackedChild tracked(process.processId());
    const bool finished = process.waitForFinished(int(timeout.count()));
    return collect(process, finished);
}

} // namespace solvane::platform
