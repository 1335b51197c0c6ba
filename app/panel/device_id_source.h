#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace solvane::panel {

// Makes sure the device id is in the secure storage (under `device_id`) before
// the query client first needs it, and gives it. The device identity lives
// above the panel code, so start-up installs it here.
using DeviceIdSource = std::function<QCoro::Task<QString>()>;

// An empty source leaves the stored id (or none) as it is.
void installDeviceIdSource(DeviceIdSource source);
// Runs the installed source; nothing without one.
QCoro::Task<> ensureDeviceId();

} // namespace solvane::panel
