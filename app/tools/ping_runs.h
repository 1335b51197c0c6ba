#pragma once

#include "tools/tool_dependencies.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace solvane::tools {

// Told the text of a run that is still going, as it grows.
using ProgressSink = std::function<void(const QString &text)>;

// Pings host with the system's ping and, when no latency can be read from
// it, with timed TCP connections; gives the result text.
QCoro::Task<QString> pingHost(QString host, ToolDependencies dependencies, ProgressSink onProgress);

// The statistics of three timed TCP connections to host and port, or the
// reasons they all failed.
QCoro::Task<QString> tcpingHost(QString host, int port, ToolDependencies dependencies);

} // namespace solvane::tools
