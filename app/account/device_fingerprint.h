#pragma once

#include "platform/device_facts.h"
#include "util/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace solvane::account {

// Hardware, system, locale and screen facts sent with the device registration.
struct DeviceFingerprintInfo {
    std::optional<QString> hardwareId;
    std::optional<QString> osVersion;
    QString timezone;
    QString language;
    std::optional<QString> screenResolution;
    bool isEmulator = false;
    bool isRooted = false;
};

// The optional texts only when non-empty, the flags always.
util::Json fingerprintToJson(const DeviceFingerprintInfo &info);

// Sent with every heartbeat.
struct NetworkInfo {
    std::optional<QString> networkType;
    std::optional<QString> ipAddress; // never known on the desktop
};

util::Json networkInfoToJson(const NetworkInfo &info);

// The offset written as a signed duration: "8:00:00.000000", "-5:00:00.000000".
QString formatUtcOffset(int offsetSeconds);
// "vpn" before "wifi" before "cellular" before "ethernet"; "none" when
// offline, "unknown" for anything else.
QString networkTypeOf(const QList<platform::ConnectionType> &types);

// Describes this computer from the platform's device facts. Its helpers never
// fail: facts that cannot be read degrade to none, empty or a default. The
// computer information is read once and reused for the run.
class DeviceFingerprint {
public:
    static DeviceFingerprint &instance();
    // Forgets the process-wide instance and the facts it read (tests).
    static void resetInstance();

    QCoro::Task<DeviceFingerprintInfo> collectFingerprint();
    QCoro::Task<NetworkInfo> getNetworkInfo();

    // Throws when the platform cannot tell.
    QCoro::Task<platform::ComputerInfo> computerInfo();
    // The hash of the system GUID, else of the OS release; none when the
    // computer information cannot be read.
    QCoro::Task<std::optional<QString>> getHardwareId();
    // SHA-256 in lower-case hex of the text's UTF-16 units cut to 8 bits; "" on failure.
    static QString hashHardwareId(const QString &text);
    // The text hashed by getHardwareId.
    static QString hardwareIdSource(const platform::ComputerInfo &info);

    QCoro::Task<std::optional<QString>> getOsVersion();
    QString getTimezone();
    QString getLanguage();
    std::optional<QString> getScreenResolution();
    QCoro::Task<std::optional<QString>> getNetworkType();
    std::optional<QString> getIpAddress() const { return std::nullopt; }
    std::optional<QString> getLocation() const { return std::nullopt; }
    bool isEmulator() const { return false; }
    bool isRooted() const { return false; }

private:
    // None when the platform cannot tell.
    QCoro::Task<std::optional<platform::ComputerInfo>> readableComputerInfo();

    std::optional<platform::ComputerInfo> m_computerInfo;
};

} // namespace solvane::account
