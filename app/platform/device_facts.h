#pragma once

#include <QList>
#include <QSize>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace solvane::platform {

// What the system says about the computer itself.
struct ComputerInfo {
    QString computerName; // the name the owner gave the computer, may be empty
    QString osRelease;    // release of the operating system (not of its kernel), may be empty
    QString systemGuid;   // firmware's product UUID, empty when it cannot be read
};

enum class ConnectionType { none, wifi, mobile, ethernet, vpn, bluetooth, other };

struct LocaleCodes {
    QString language; // ISO 639 code, e.g. "en"
    QString country;  // ISO 3166 code, e.g. "US"; empty when the locale names none
};

// Facts about this computer that describe it towards the provider. Any of them
// may fail (throw) or, for the asynchronous ones, take arbitrarily long;
// callers degrade and limit as they need.
class DeviceFacts {
public:
    virtual ~DeviceFacts() = default;

    virtual QCoro::Task<ComputerInfo> computerInfo() = 0;
    virtual QString hostName() = 0;
    // An identifier that survives reinstalls of the application; empty when none.
    virtual QCoro::Task<QString> stableIdentifier() = 0;
    // The kinds of the connections that are up now; empty when offline.
    virtual QCoro::Task<QList<ConnectionType>> connectionTypes() = 0;
    virtual LocaleCodes locale() = 0;
    virtual int utcOffsetSeconds() = 0;
    // The primary screen in physical pixels; empty when there is none.
    virtual QSize screenPixels() = 0;

    static DeviceFacts &instance();
    // Installs facts (not owned); nullptr restores the system's.
    static void setInstance(DeviceFacts *facts);
};

// Reads the facts from the running system: os-release, the firmware's DMI
// product UUID (when readable), the machine id, the network interfaces, the
// system locale and the primary screen.
class SystemDeviceFacts : public DeviceFacts {
public:
    QCoro::Task<ComputerInfo> computerInfo() override;
    QString hostName() override;
    QCoro::Task<QString> stableIdentifier() override;
    QCoro::Task<QList<ConnectionType>> connectionTypes() override;
    LocaleCodes locale() override;
    int utcOffsetSeconds() override;
    QSize screenPixels() override;

    // The connection kind of one interface by its Qt type and name; none for
    // interfaces that carry no outside traffic (loopback).
    static std::optional<ConnectionType> classifyInterface(int qtType, const QString &name);
};

} // namespace solvane::platform
