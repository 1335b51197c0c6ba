#include "panel/device_id_source.h"

namespace solvane::panel {
namespace {

DeviceIdSource &installedSource()
{
    static DeviceIdSource source;
    return source;
}

} // namespace

void installDeviceIdSource(DeviceIdSource source) { installedSource() = std::move(source); }

QCoro::Task<> ensureDeviceId()
{
    // A copy: the source may be replaced while it runs.
    if (const DeviceIdSource source = installedSource())
        co_await source();
}

} // namespace solvane::panel
