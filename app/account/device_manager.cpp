/*
 * Keeps this computer registered with the panel and fetches or edits the account's device list.
 * Registering saves the user id, settles the device id, sends both with the fingerprint and, once
 * accepted, starts the heartbeat. A heartbeat's answer may change the interval, end the
 * registration when the device was kicked, or register again when the panel doesn't know it;
 * m_registered decides whether a tick sends anything. List requests run apart from this, with
 * callers sharing one pending request. The coroutines may outlast the manager, so they check a
 * QPointer before using its members again.
 */
#include "account/device_manager.h"

#include "account/device_fingerprint.h"
#include "account/device_identity.h"
#include "account/device_list_flight.h"
#include "diagnostics/crash_report.h"
#include "panel/device_id_source.h"
#include "panel/encrypted_http_exception.h"
#include "panel/json_record_reader.h"
#include "panel/middleware_endpoints.h"
#include "panel/panel_api.h"
#include "platform/clock.h"
#include "security/secure_keys.h"
#include "security/secure_storage.h"
#include "util/logger.h"

#include <QDateTime>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace solvane::account {
namespace {

const QString kDeviceManagerTag = QStringLiteral("DeviceManager");
// Messages for results whose failure brought no text from the panel.
const QString kNetworkError = QStringLiteral("网络错误");
const QString kHeartbeatFailed = QStringLiteral("心跳失败");
const QString kDeviceListFailed = QStringLiteral("获取设备列表失败");
const char *kDeviceType = "macos";
const char *kClientVersion = "1.1.6";

// Holding a pointer instead of the manager itself lets resetInstance destroy it and the next
// instance() call make a fresh one.
std::unique_ptr<DeviceManager> &deviceManagerSlot()
{
    static std::unique_ptr<DeviceManager> manager;
    return manager;
}

// Local date and time without a zone, to the microsecond.
QString localTimestamp()
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(platform::Clock::instance().nowMs(), Qt::LocalTime);
    // The clock gives milliseconds, so three zeros fill up the six digits: ".045" becomes
    // ".045000".
    return now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("000");
}

// The reply's values are not used, only their types checked.
void checkRegistrationReply(const util::Json &reply)
{
    // Runs before the device is marked registered, so a malformed reply makes the registration
    // fail.
    const panel::JsonRecordReader reader(reply, QStringLiteral("device.register"));
    reader.checkText({"device_id"});
    reader.checkInteger({"registered_at"});
    reader.checkInteger({"max_devices"});
    reader.checkInteger({"current_devices"});
    if (const util::Json *devices = reader.find({"devices"})) {
        if (!devices->is_array())
            throw panel::RecordReadError(QStringLiteral("device.register: \"devices\" is not a list"));
        for (const util::Json &device : *devices)
            parseDeviceInfo(device);
    }
}

DeviceListResult readDeviceList(const util::Json &reply)
{
    const panel::JsonRecordReader reader(reply, QStringLiteral("device.list"));
    DeviceListResult result;
    if (const util::Json *devices = reader.find({"devices"})) {
        if (!devices->is_array())
            throw panel::RecordReadError(QStringLiteral("device.list: \"devices\" is not a list"));
        for (const util::Json &device : *devices)
            result.devices.append(parseDeviceInfo(device));
    }
    result.maxDevices = reader.integer({"max_devices"}, DeviceManager::kDefaultMaxDevices);
    const bool listed = reader.has({"devices"});
    // A reply without a count falls back on the list itself: three devices and no
    // "current_devices" give 3, and a reply with neither gives 0.
    result.currentDevices = reader.integer({"current_devices"}, listed ? result.devices.size() : 0);
    result.success = true;
    return result;
}

// Rethrows the held exception to find its type, so the caller can deal with it outside a catch
// block.
std::optional<panel::EncryptedHttpException> asEncryptedHttpException(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const panel::EncryptedHttpException &error) {
        return error;
    } catch (...) {
        return std::nullopt;
    }
}

HeartbeatResult failedHeartbeat(const QString &message)
{
    // Neither kicked nor unknown, just failed. The retry time is only reported to the caller;
    // m_interval and the running timer stay as they are.
    return {false, DeviceManager::kFailedHeartbeatRetrySeconds, false, false, message};
}

} // namespace

DeviceManager &DeviceManager::instance()
{
    if (!deviceManagerSlot())
        deviceManagerSlot() = std::make_unique<DeviceManager>();
    return *deviceManagerSlot();
}

void DeviceManager::resetInstance() { deviceManagerSlot().reset(); }

DeviceManager::DeviceManager() = default;
DeviceManager::~DeviceManager() = default;

// Storage is set up first because both the device id and the user id are read from it. This
// restores ids only: the device still counts as unregistered until registerDevice succeeds.
QCoro::Task<> DeviceManager::loadDeviceState()
{
    QPointer<DeviceManager> self(this);
    security::SecureStorage::instance().initSecureStorage();
    panel::MiddlewareEndpoints::instance().initMiddleware();
    co_await computeDeviceId();
    if (self)
        m_userId = security::readSecure(security::secure_keys::kUserId);
}

QCoro::Task<QString> DeviceManager::computeDeviceId()
{
    QPointer<DeviceManager> self(this);
    const QString deviceId = co_await DeviceIdentity::computeDeviceId();
    if (self)
        m_deviceId = deviceId;
    // Returned from the local value, so the caller gets its id even when the manager is gone and
    // can't keep it.
    co_return deviceId;
}

QCoro::Task<QString> DeviceManager::getDeviceName() { co_return co_await DeviceIdentity::getDeviceName(); }

QCoro::Task<> DeviceManager::setUserId(QString userId)
{
    m_userId = userId;
    security::writeSecure(security::secure_keys::kUserId, userId);
    // Makes this a coroutine, so a failed write reaches the caller when it awaits the task and not
    // from the call itself.
    co_return;
}

// The ids come first because sendRegistration reads them from the members. These two steps stand
// outside its try, so a failure of secure storage is thrown to the caller, while a failed request
// comes back as a result.
QCoro::Task<DeviceRegisterResult> DeviceManager::registerDevice(QString userId)
{
    util::logLine(kDeviceManagerTag, QStringLiteral("registerDevice called, userId=") + userId);
    QPointer<DeviceManager> self(this);
    co_await setUserId(userId);
    co_await computeDeviceId();
    if (!self)
        co_return DeviceRegisterResult{false, DeviceRegisterError::networkError, kNetworkError};
    co_return co_await sendRegistration(self);
}

QCoro::Task<DeviceRegisterResult> DeviceManager::sendRegistration(QPointer<DeviceManager> self)
{
    try {
        const DeviceFingerprintInfo fingerprint = co_await DeviceFingerprint::instance().collectFingerprint();
        const QString deviceName = co_await DeviceIdentity::getDeviceName();
        // Thrown inside the try so that a vanished manager ends in the same networkError result as
        // other failures. The check has to precede the reads of m_deviceId and m_userId below.
        if (!self)
            throw std::runtime_error("device manager gone");
        util::logLine(kDeviceManagerTag, QStringLiteral("registerDevice: device_name=") + deviceName);
        util::Json params{
            {"device_id", util::toStd(m_deviceId.value_or(QString()))},
            {"device_name", util::toStd(deviceName)},
            {"device_type", kDeviceType},
            {"user_id", util::toStd(m_userId.value_or(QString()))},
            {"client_version", kClientVersion},
        };
        params.update(fingerprintToJson(fingerprint));
        const util::Json reply = co_await panel::panelApi().apiDeviceRegister(std::move(params));
        checkRegistrationReply(reply);
        if (!self)
            throw std::runtime_error("device manager gone");
        // Must be set before startHeartbeat, whose first heartbeat would otherwise be skipped as
        // unregistered.
        m_registered = true;
        security::writeSecure(security::secure_keys::kDeviceRegisteredAt, localTimestamp());
        startHeartbeat();
        co_return DeviceRegisterResult{true, std::nullopt, std::nullopt};
    } catch (const panel::EncryptedHttpException &error) {
        // Only the limit code gets a kind of its own; other panel errors count as networkError but
        // keep the panel's message.
        const auto kind = error.code() == kLimitExceededCode ? DeviceRegisterError::limitExceeded
                                                             : DeviceRegisterError::networkError;
        co_return DeviceRegisterResult{false, kind, error.message()};
    } catch (...) {
        co_return DeviceRegisterResult{false, DeviceRegisterError::networkError, kNetworkError};
    }
}

QCoro::Task<HeartbeatResult> DeviceManager::sendHeartbeat()
{
    util::logLine(kDeviceManagerTag, QStringLiteral("sendHeartbeat: isRegistered=") + (m_registered ? QStringLiteral("true")
                                                                                        : QStringLiteral("false")));
    if (!m_registered) {
        util::logLine(kDeviceManagerTag, QStringLiteral("Heartbeat skipped: device not registered"));
        // Not being registered is no failure: the result is valid, with the default interval.
        co_return HeartbeatResult{true, kDefaultHeartbeatSeconds, false, false, std::nullopt};
    }
    QPointer<DeviceManager> self(this);
    // The exception is carried out of the catch block because C++ allows no co_await in a handler,
    // and the not-found case below awaits a new registration.
    std::exception_ptr failure;
    try {
        const NetworkInfo network = co_await DeviceFingerprint::instance().getNetworkInfo();
        const util::Json reply = co_await panel::panelApi().apiDeviceHeartbeat(networkInfoToJson(network));
        if (!self)
            co_return failedHeartbeat(kHeartbeatFailed);
        co_return applyHeartbeatReply(reply);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return failedHeartbeat(kHeartbeatFailed);

    const std::optional<panel::EncryptedHttpException> panelError = asEncryptedHttpException(failure);
    // Without a panel error there is no verdict on the device, so it stays registered and the
    // timer keeps trying.
    if (!panelError)
        co_return failedHeartbeat(kHeartbeatFailed);
    if (panelError->code() == kKickedCode) {
        handleDeviceKicked();
        co_return HeartbeatResult{false, 0, true, false, panelError->message()};
    }
    if (panelError->code() == kNotFoundCode) {
        // Cleared before registering again, so ticks that fall in between send nothing. If it
        // succeeds, sendRegistration sets it again and restarts the heartbeat; the result below
        // still reports notFound.
        m_registered = false;
        try {
            co_await registerDevice(m_userId.value_or(QString()));
        } catch (...) {
            // The next sign-in registers again; until then the ticks only log.
        }
        co_return HeartbeatResult{false, 0, false, true, panelError->message()};
    }
    co_return failedHeartbeat(panelError->message());
}

// An empty reply counts as valid with the default interval. A positive interval that differs from
// the current one restarts the timer: with 60 running, 120 restarts it, while 60, 0 or -5 leave it
// alone. A false "is_valid" is only passed on to the caller and ends nothing here.
HeartbeatResult DeviceManager::applyHeartbeatReply(const util::Json &reply)
{
    const panel::JsonRecordReader reader(reply, QStringLiteral("device.heartbeat"));
    const bool valid = reader.boolean({"is_valid"}, true);
    const qint64 next = reader.integer({"next_heartbeat"}, kDefaultHeartbeatSeconds);
    if (next > 0 && next != m_interval) {
        m_interval = next;
        restartHeartbeatTimer();
    }
    return {valid, next, false, false, std::nullopt};
}

void DeviceManager::startHeartbeat()
{
    stopHeartbeat();
    // Sent at once, as the timer's first tick comes only after a full interval. The result is
    // dropped; what matters here is its effect on the members.
    sendHeartbeat();
    restartHeartbeatTimer();
}

void DeviceManager::restartHeartbeatTimer()
{
    stopHeartbeat();
    m_timer = platform::Clock::instance().createTimer();
    connect(m_timer.get(), &platform::Timer::timeout, this, [this] { sendHeartbeat(); });
    // Seconds are capped before they become milliseconds, so nothing wraps.
    const qint64 longestSeconds = std::chrono::duration_cast<std::chrono::seconds>(kLongestTimerPeriod).count();
    // The lower bound of 1 keeps a zero or negative interval from making a timer that fires
    // without pause.
    const std::chrono::milliseconds period = std::chrono::seconds(std::clamp<qint64>(m_interval, 1, longestSeconds));
    m_timer->start(period, true);
}

void DeviceManager::stopHeartbeat()
{
    if (m_timer)
        m_timer->stop();
    // Dropping the timer also ends its connection. With no timer this does nothing, so the callers
    // needn't check.
    m_timer.reset();
}

// Clears the registration before calling onKicked, so the callback already finds the manager
// unregistered and without a user. A failing storage can't keep the callback from running.
void DeviceManager::handleDeviceKicked()
{
    stopHeartbeat();
    m_registered = false;
    m_userId.reset();
    try {
        security::deleteSecure(security::secure_keys::kDeviceRegisteredAt);
    } catch (...) {
        // Nothing reads the time; a failed removal changes nothing here.
    }
    if (onKicked) {
        try {
            onKicked();
        } catch (...) {
            // The kick has been handled here whatever the callback does.
        }
    }
}

// Tells the panel nothing. The device id is kept, so a later sign-in registers under the same id.
QCoro::Task<> DeviceManager::unregisterLocally()
{
    stopHeartbeat();
    m_registered = false;
    m_userId.reset();
    security::deleteSecure(security::secure_keys::kUserId);
    co_return;
}

QCoro::Task<DeviceListResult> DeviceManager::getDeviceList()
{
    try {
        util::Json params{{"page", 1}, {"page_size", kDeviceListPageSize}};
        co_return readDeviceList(co_await panel::panelApi().apiDeviceList(std::move(params)));
    } catch (...) {
        // A failed request and a malformed reply both end here, so callers look at success instead
        // of catching.
        co_return DeviceListResult{false, 0, 0, {}, kDeviceListFailed};
    }
}

QCoro::Task<DeviceListResult> DeviceManager::loadDeviceList()
{
    std::shared_ptr<DeviceListFlight> flight = m_pendingList;
    if (!flight) {
        flight = std::make_shared<DeviceListFlight>();
        // Stored before the request starts, because the task runs at once and may finish before
        // the call returns. In that case result() finds the answer already there and doesn't wait.
        m_pendingList = flight;
        shareDeviceList(flight);
    }
    // The local pointer keeps the flight alive while this caller waits, as m_pendingList lets go
    // of it before the result lands.
    co_return co_await flight->result();
}

QCoro::Task<> DeviceManager::shareDeviceList(std::shared_ptr<DeviceListFlight> flight)
{
    QPointer<DeviceManager> self(this);
    DeviceListResult result = co_await getDeviceList();
    // Forgotten before the callers resume, so the next call asks anew.
    if (self && m_pendingList == flight)
        m_pendingList.reset();
    // Done even when the manager is gone, or the callers waiting on the flight would never resume.
    flight->land(std::move(result));
}

QCoro::Task<bool> DeviceManager::removeDevice(QString targetDeviceId)
{
    try {
        util::Json params{{"target_device_id", util::toStd(targetDeviceId)}};
        co_await panel::panelApi().apiDeviceRemove(std::move(params));
        co_return true;
    } catch (...) {
        // Failures of any kind read as false; the reason is not passed on.
        co_return false;
    }
}

// Gives the panel requests and the crash reports their source for the device id. The callbacks
// look the manager up on each call instead of holding a reference, so they still work after
// resetInstance.
void installDeviceIdentity()
{
    panel::installDeviceIdSource([]() -> QCoro::Task<QString> {
        DeviceManager &manager = DeviceManager::instance();
        // The id already held spares the trip to storage; an empty one counts as missing and is
        // computed.
        if (manager.deviceId() && !manager.deviceId()->isEmpty())
            co_return *manager.deviceId();
        co_return co_await manager.computeDeviceId();
    });
    // This provider can't wait, so it gives the id already held, or an empty text before one has
    // been computed.
    diagnostics::CrashReport::instance().setDeviceIdProvider([] { return DeviceManager::instance().deviceId().value_or(QString()); });
}

} // namespace solvane::account
