#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace solvane::account {

// The device id and the device name of this computer (the DeviceManager keeps
// the id it last gave).
class DeviceIdentity {
public:
    // Each platform fact of the derivation is waited for at most this long.
    static constexpr std::chrono::seconds kPlatformFactLimit{5};
    static constexpr int kDerivedIdLength = 32;

    // The stored id when it is non-empty after cleaning (a changed one is
    // written back); otherwise one derived from the stable identifier and the
    // system GUID, or a random UUID when neither is known, cleaned and stored.
    // Only a failing secure storage makes it fail.
    static QCoro::Task<QString> computeDeviceId();
    // "Apple macOS <major> <computer or host name>"; never fails.
    static QCoro::Task<QString> getDeviceName();

    // Removes characters 0x00-0x1F and 0x7F, then trims white space.
    static QString stripControlChars(const QString &text);
    // The first 32 hex digits of SHA-256 over "<identifier>:<hardware hash>".
    static QString deriveDeviceId(const QString &identifier, const QString &hardwareHash);
};

} // namespace solvane::account
