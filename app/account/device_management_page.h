#pragma once

#include "account/device_info.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QVBoxLayout;

namespace solvane::account {

// The account's devices: how many are online against the account's limit,
// one item per device, and the removal of any device but this one (the panel
// forces a removed device offline). The shell frames it as a sub page; the
// page draws only its body. Its refresh button stands in for pull-to-refresh.
class DeviceManagementPage : public QWidget {
    Q_OBJECT
public:
    explicit DeviceManagementPage(QWidget *parent = nullptr);
    ~DeviceManagementPage() override;

    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const QList<DeviceInfo> &devices() const { return m_devices; }
    qint64 maxDevices() const { return m_maxDevices; }
    QWidget *body() const { return m_body; }

    // Also the refresh and retry buttons.
    void reload();
    // The remove button of a device's item.
    void removeDevice(const DeviceInfo &device);

private:
    QCoro::Task<> loadDevices();
    QCoro::Task<> confirmRemoveDevice(DeviceInfo device);
    void rebuild();
    QWidget *buildDeviceList();

    bool m_loading = true;
    std::optional<QString> m_error;
    QList<DeviceInfo> m_devices;
    qint64 m_maxDevices = 0;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_body;
};

} // namespace solvane::account
