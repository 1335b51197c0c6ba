#include "account/device_list_flight.h"

#include <qcoro/qcorosignal.h>

namespace solvane::account {

QCoro::Task<DeviceListResult> DeviceListFlight::result()
{
    if (!m_result)
        co_await qCoro(this, &DeviceListFlight::landed);
    // A copy for each caller: the task's promise moves from a non-const value it is given.
    co_return DeviceListResult(*m_result);
}

void DeviceListFlight::land(DeviceListResult result)
{
    m_result = std::move(result);
    Q_EMIT landed();
}

} // namespace solvane::account
