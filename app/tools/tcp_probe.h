#pragma once

#include "tools/tool_targets.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace solvane::tools {

struct TcpProbeResult {
    bool ok = false;
    qint64 milliseconds = 0; // how long the attempt took, also when it failed
    QString message;         // "ok", or why it failed
};

// One timed TCP connection to host (resolved by the platform) and port,
// closed at once without sending anything.
QCoro::Task<TcpProbeResult> probeTcpConnect(QString host, int port,
                                            std::chrono::milliseconds limit = ToolTargets::kTcpConnectLimit);

} // namespace solvane::tools
