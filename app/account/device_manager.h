#pragma once

#include "account/device_info.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace solvane::platform {
class Timer;
}

namespace solvane::account {

class DeviceListFlight;

// Registers this computer as one of the signed-in account's devices, keeps the
// registration alive with a heartbeat whose period the panel sets, reacts when
// the panel forces the device offline or no longer knows it, and lists and
// removes the account's devices. One process-wide instance.
class DeviceManager : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDefaultHeartbeatSeconds = 300;
    // Only reported to the caller after a failed heartbeat; the timer stays.
    static constexpr qint64 kFailedHeartbeatRetrySeconds = 60;
    // The longest period a timer holds; a longer server interval is capped.
    static constexpr std::chrono::milliseconds kLongestTimerPeriod{std::numeric_limits<int>::max()};
    static constexpr qint64 kDefaultMaxDevices = 3;
    static constexpr int kDeviceListPageSize = 1000;
    static constexpr int kLimitExceededCode = 3001;
    static constexpr int kKickedCode = 3002;
    static constexpr int kNotFoundCode = 3003;

    static DeviceManager &instance();
    // Forgets the process-wide instance, as a new process would start (tests).
    static void resetInstance();

    DeviceManager();
    ~DeviceManager() override;

    // Secure storage, middleware, device id and the stored user id; errors reach the caller.
    QCoro::Task<> loadDeviceState();
    // Fails only when the user id or the device id cannot be stored.
    QCoro::Task<DeviceRegisterResult> registerDevice(QString userId);
    // Never fails; nothing is sent while the device is not registered.
    QCoro::Task<HeartbeatResult> sendHeartbeat();
    void startHeartbeat();
    void restartHeartbeatTimer();
    void stopHeartbeat();
    void handleDeviceKicked();
    // Logout: forgets the registration here; the panel is not told.
    QCoro::Task<> unregisterLocally();
    QCoro::Task<> setUserId(QString userId);

    // Never fail.
    QCoro::Task<DeviceListResult> getDeviceList();
    // getDeviceList shared by every caller while one request is pending.
    QCoro::Task<DeviceListResult> loadDeviceList();
    QCoro::Task<bool> removeDevice(QString targetDeviceId);

    QCoro::Task<QString> computeDeviceId();
    QCoro::Task<QString> getDeviceName();

    const std::optional<QString> &deviceId() const { return m_deviceId; }
    const std::optional<QString> &userId() const { return m_userId; }
    bool isRegistered() const { return m_registered; }
    qint64 heartbeatInterval() const { return m_interval; }
    bool heartbeatRunning() const { return m_timer != nullptr; }

    // Called when the panel forces this device offline; a throw is swallowed.
    std::function<void()> onKicked;

private:
    QCoro::Task<DeviceRegisterResult> sendRegistration(QPointer<DeviceManager> self);
    QCoro::Task<> shareDeviceList(std::shared_ptr<DeviceListFlight> flight);
    HeartbeatResult applyHeartbeatReply(const util::Json &reply);

    std::unique_ptr<platform::Timer> m_timer;
    std::optional<QString> m_deviceId;
    std::optional<QString> m_userId;
    bool m_registered = false;
    qint64 m_interval = kDefaultHeartbeatSeconds;
    std::shared_ptr<DeviceListFlight> m_pendingList;
};

// Start-up wiring: the query client and the crash reports take the device id
// from the DeviceManager.
void installDeviceIdentity();

} // namespace solvane::account
