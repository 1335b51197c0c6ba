#pragma once

#include "account/device_info.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace solvane::account {

// "now", "<m>m", "<h>h", "<d>d", else "<month>/<day>" of the local date the
// device was last active; the same in every language. nowMs: the clock's time.
QString formatLastActive(const DeviceInfo &device, qint64 nowMs);
// With the process-wide clock's time.
QString formatLastActive(const DeviceInfo &device);

// The parts of the device page. Names and versions come from the panel and
// are shown as plain text.
QWidget *buildDeviceSummary(const QList<DeviceInfo> &devices, qint64 maxDevices, bool compact);
// onRemove is not used for the current device, which has no remove button.
QWidget *buildDeviceItem(const DeviceInfo &device, std::function<void()> onRemove, bool compact);
QWidget *buildNoDevices();
QWidget *buildDeviceTips(bool compact);
QWidget *buildDeviceTip(const QString &text);

} // namespace solvane::account
