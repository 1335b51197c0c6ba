#pragma once

#include <QString>

namespace solvane::panel {

// The device id under `device_id` in the secure storage: read when present,
// otherwise a random UUID is made and stored once. Stands in for the device
// identity service, which makes the real one.
QString ensureDeviceId();

} // namespace solvane::panel
