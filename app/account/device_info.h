#pragma once

#include "util/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace solvane::account {

// One of the account's devices as the panel lists it.
struct DeviceInfo {
    QString deviceId;
    QString deviceName = QStringLiteral("Unknown Device");
    QString deviceType = QStringLiteral("unknown");
    qint64 lastActive = 0;
    bool isCurrent = false;
    bool isOnline = false;
    std::optional<QString> clientVersion;

    bool operator==(const DeviceInfo &) const = default;
};

// Missing keys take the defaults; a value of another type fails
// (panel::RecordReadError).
DeviceInfo parseDeviceInfo(const util::Json &map);
util::Json deviceInfoToJson(const DeviceInfo &device);
// The list as the panel data cache keeps it.
util::Json deviceListToJson(const QList<DeviceInfo> &devices);

struct DeviceListResult {
    bool success = false;
    qint64 maxDevices = 0;
    qint64 currentDevices = 0;
    QList<DeviceInfo> devices;
    std::optional<QString> error;
};

enum class DeviceRegisterError { limitExceeded, networkError };

struct DeviceRegisterResult {
    bool success = false;
    std::optional<DeviceRegisterError> error;
    std::optional<QString> message;
};

struct HeartbeatResult {
    bool valid = false;
    qint64 nextInterval = 0; // seconds
    bool kicked = false;
    bool notFound = false;
    std::optional<QString> message;
};

} // namespace solvane::account
