#pragma once

#include "util/json.h"

#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace solvane::store {

// What the profile page shows of the account's devices. The list is kept in
// the panel data cache's form, so the page can refresh the cache with it.
struct DeviceUsage {
    util::Json devices = util::Json::array();
    qint64 count = 0;
    qint64 limit = 0; // 0 or less: no limit
};

// Loads the device list; nothing when the load failed. The shell passes the
// device manager's load; without one the page shows the cached figures.
using DeviceUsageLoader = std::function<QCoro::Task<std::optional<DeviceUsage>>()>;

} // namespace solvane::store
