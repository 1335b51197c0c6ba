#pragma once

#include "tools/tool_dependencies.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace solvane::tools {

// Each gives its tool's result text. Errors of the interface probe are passed
// on; every other failure is part of the text.

// Connection types, local and public addresses and a timed lookup.
QCoro::Task<QString> diagnoseNetwork(ToolDependencies dependencies);
// A risk score from the same measurements, or why there is none (not on Wi-Fi).
QCoro::Task<QString> checkWifiSecurity(ToolDependencies dependencies);
QCoro::Task<QString> lookUpDomain(QString domain, ToolDependencies dependencies);
// Flushes the system's DNS cache and, when that worked, looks up
// verificationDomain (the diagnosis domain when it is empty).
QCoro::Task<QString> flushDnsAndVerify(QString verificationDomain, ToolDependencies dependencies);

} // namespace solvane::tools
