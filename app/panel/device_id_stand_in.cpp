/*
 * Returns the device id held in secure storage, treating an empty value as absent, and otherwise
 * stores a new brace-less UUID before returning it.
 */
#include "panel/device_id_stand_in.h"

#include "security/secure_keys.h"
#include "security/secure_storage.h"

#include <QUuid>

namespace solvane::panel {

QString ensureDeviceId()
{
    if (auto stored = security::readSecure(security::secure_keys::kDeviceId); stored && !stored->isEmpty())
        return *stored;
    const QString deviceId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    security::writeSecure(security::secure_keys::kDeviceId, deviceId);
    return deviceId;
}

} // namespace solvane::panel
