#include "account/device_list_flight.h"

#include <qcoro/qcorosignal.h>

namespace solvane::account {

QCoro::Task<DeviceListResult> DeviceListFlight::result()
{
    if (!m_result)
        co_await qCoro(this, &DeviceListFlight::landed);
    co_return *m_result;
}

void DeviceListFlight::land(DeviceListResult result)
{
    m_result = std::move(result);
    Q_EMIT landed();
}

} // namespace solvane::account
