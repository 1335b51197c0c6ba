#pragma once

#include "tools/tool_targets.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace solvane::tools {

// The caller's public address as the echo service tells it, or none on any
// failure (connection, limits, a status other than 200, a body that is not
// UTF-8 or is blank). Never throws.
QCoro::Task<std::optional<QString>> fetchPublicIp(ToolTargets targets);

} // namespace solvane::tools
