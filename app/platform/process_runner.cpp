#include "platform/process_runner.h"

#include <QProcess>
#include <QStringDecoder>

#include <qcoro/qcoroprocess.h>

namespace solvane::platform {
namespace {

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

} // namespace

ProcessRunner &ProcessRunner::instance()
{
    static SystemProcessRunner systemRunner;
    return installedRunner() ? *installedRunner() : systemRunner;
}

void ProcessRunner::setInstance(ProcessRunner *runner) { installedRunner() = runner; }

QCoro::Task<ProcessResult> SystemProcessRunner::run(QString program, QStringList arguments,
                                                    std::chrono::milliseconds timeout)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setInputChannelMode(QProcess::ManagedInputChannel);
    auto coProcess = qCoro(process);
    const bool started = co_await coProcess.start(program, arguments, QIODevice::ReadOnly, timeout);
    if (!started)
        co_return ProcessResult{};
    const bool finished = co_await coProcess.waitForFinished(timeout);
    co_return collect(process, finished);
}

ProcessResult SystemProcessRunner::runBlocking(const QString &program, const QStringList &arguments,
                                               std::chrono::milliseconds timeout)
{
    QProcess process;
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(int(timeout.count())))
        return ProcessResult{};
    const bool finished = process.waitForFinished(int(timeout.count()));
    return collect(process, finished);
}

} // namespace solvane::platform
