#pragma once

#include "tools/tool_targets.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace solvane::tools {

struct CommandRunResult {
    bool ok = false; // ended with exit status 0
    QString commandLine;
    QString output; // standard output and error, trimmed, the non-empty ones on lines of their own
};

struct DnsFlushResult {
    bool ok = false;
    QString commandLine;
    QString output;
    bool needsAdminTip = false;
};

// Runs program through the process runner (found on PATH, no shell). A
// command still running at limit is killed and gives the output "timeout";
// one that cannot be started gives the reason it could not.
QCoro::Task<CommandRunResult> runToolCommand(QString program, QStringList arguments,
                                             std::chrono::milliseconds limit = ToolTargets::kCommandLimit);

// Runs every command, whatever the one before gave; ok when all were.
QCoro::Task<DnsFlushResult> flushDnsCache(QList<ToolCommand> commands,
                                          std::chrono::milliseconds limit = ToolTargets::kCommandLimit);

} // namespace solvane::tools
