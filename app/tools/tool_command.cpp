/*
 * Runs system commands through the process runner and turns each outcome into a success flag, a
 * printable command line and one output text. The DNS flush awaits its commands one after another
 * and merges their results.
 */
#include "tools/tool_command.h"

#include "platform/process_runner.h"
#include "tools/network_text.h"

namespace solvane::tools {
namespace {

QString joinNonEmpty(const QStringList &parts)
{
    QStringList kept;
    for (const QString &part : parts) {
        if (!part.isEmpty())
            kept << part;
    }
    return kept.join(QLatin1Char('\n'));
}

} // namespace

QCoro::Task<CommandRunResult> runToolCommand(QString program, QStringList arguments, std::chrono::milliseconds limit)
{
    CommandRunResult result;
    // For display only: arguments are joined without quoting, and trimming removes the space left
    // when there are none.
    result.commandLine = (program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '))).trimmed();
    const platform::ProcessResult run = co_await platform::ProcessRunner::instance().run(program, arguments, limit);
    // The exit code counts only for a process that started and ended in time; in the other two
    // cases ok stays false.
    if (!run.started) {
        result.output = run.startError;
    } else if (run.timedOut) {
        result.output = QStringLiteral("timeout");
    } else {
        result.ok = run.exitCode == 0;
        result.output = joinNonEmpty({run.standardOutput.trimmed(), run.standardError.trimmed()});
    }
    co_return result;
}

QCoro::Task<DnsFlushResult> flushDnsCache(QList<ToolCommand> commands, std::chrono::milliseconds limit)
{
    DnsFlushResult flush;
    // An empty list counts as a failure, as nothing was flushed.
    flush.ok = !commands.isEmpty();
    QStringList commandLines;
    QStringList outputs;
    for (const ToolCommand &command : commands) {
        const CommandRunResult run = co_await runToolCommand(command.program, command.arguments, limit);
        flush.ok = flush.ok && run.ok;
        // One permission error among the outputs is enough to keep the tip on.
        flush.needsAdminTip = flush.needsAdminTip || isPermissionError(run.output);
        commandLines << run.commandLine;
        outputs << run.output;
    }
    flush.commandLine = commandLines.join(QStringLiteral(" && "));
    flush.output = joinNonEmpty(outputs);
    co_return flush;
}

} // namespace solvane::tools
