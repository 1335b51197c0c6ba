#pragma once

#include "account/device_info.h"

#include <QObject>

#include <qcoro/qcorotask.h>

namespace solvane::account {

// One pending device-list request, shared by every caller that asks while it
// runs.
class DeviceListFlight : public QObject {
    Q_OBJECT
public:
    QCoro::Task<DeviceListResult> result();
    void land(DeviceListResult result);

Q_SIGNALS:
    void landed();

private:
    std::optional<DeviceListResult> m_result;
};

} // namespace solvane::account
