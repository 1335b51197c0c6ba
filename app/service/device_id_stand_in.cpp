/*
 * Returns the device id kept in secure storage, creating and storing a random UUID when there is
 * none or it is empty.
 */
#include "service/device_id_stand_in.h"

#include "service/secure_keys.h"
#include "service/secure_storage.h"

#include <QUuid>

namespace solvane::service {

QString ensureDeviceId()
{
    if (auto stored = readSecure(secure_keys::kDeviceId); stored && !stored->isEmpty())
        return *stored;
    const QString deviceId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    writeSecure(secure_keys::kDeviceId, deviceId);
    return deviceId;
}

} // namespace solvane::service
