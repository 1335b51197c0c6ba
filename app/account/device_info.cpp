/*
 * Converts device records between JSON and DeviceInfo, with the same keys in both directions.
 */
#include "account/device_info.h"

#include "panel/json_record_reader.h"

namespace solvane::account {

// The fields of a fresh DeviceInfo serve as the fallbacks, so the defaults are written only in the
// struct: a record holding just "device_id" gets the name "Unknown Device" and the type "unknown".
DeviceInfo parseDeviceInfo(const util::Json &map)
{
    const panel::JsonRecordReader reader(map, QStringLiteral("device"));
    DeviceInfo device;
    device.deviceId = reader.text({"device_id"}, device.deviceId);
    device.deviceName = reader.text({"device_name"}, device.deviceName);
    device.deviceType = reader.text({"device_type"}, device.deviceType);
    device.lastActive = reader.integer({"last_active"}, device.lastActive);
    device.isCurrent = reader.boolean({"is_current"}, device.isCurrent);
    device.isOnline = reader.boolean({"is_online"}, device.isOnline);
    device.clientVersion = reader.optionalText({"client_version"});
    return device;
}

util::Json deviceInfoToJson(const DeviceInfo &device)
{
    util::Json json{
        {"device_id", util::toStd(device.deviceId)},
        {"device_name", util::toStd(device.deviceName)},
        {"device_type", util::toStd(device.deviceType)},
        {"last_active", device.lastActive},
        {"is_current", device.isCurrent},
        {"is_online", device.isOnline},
    };
    // An unknown version leaves the key out, which parseDeviceInfo reads back as no version.
    if (device.clientVersion)
        json["client_version"] = util::toStd(*device.clientVersion);
    return json;
}

util::Json deviceListToJson(const QList<DeviceInfo> &devices)
{
    // Made an array from the start, so that no devices gives an empty list and not null.
    util::Json list = util::Json::array();
    for (const DeviceInfo &device : devices)
        list.push_back(deviceInfoToJson(device));
    return list;
}

} // namespace solvane::account
