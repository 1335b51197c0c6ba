/*
 * Collects security events and delivers them to the panel, either at once or in batches. An event
 * is stamped with device, user and time when it is recorded; a realtime one is then sent directly,
 * and others wait in a buffer. The buffer is flushed by a timer or once it holds a full batch, and
 * events leave it only after their batch was accepted. Errors end inside this code and never reach
 * whoever recorded the event.
 */
#include "account/event_report_service.h"

#include "account/device_manager.h"
#include "net/http_certificate_pinning.h"
#include "panel/action_client.h"
#include "platform/clock.h"

#include <QPointer>

namespace solvane::account {
namespace {

std::unique_ptr<EventReportService> &eventReportSlot()
{
    static std::unique_ptr<EventReportService> slot;
    return slot;
}

constexpr const char *kLevelText = "critical";

// A missing value, a value that is not an object and an empty object all count as no data, so the
// field is then left out.
bool hasData(const std::optional<util::Json> &data) { return data && data->is_object() && !data->empty(); }

QString currentDeviceId()
{
    return DeviceManager::instance().deviceId().value_or(QString());
}

// A QCoro task starts running when it is called and goes on after its task object is destroyed, so
// dropping the object here lets the work finish unobserved.
void startDetached(QCoro::Task<> task) { [[maybe_unused]] auto detached = std::move(task); }

} // namespace

// A new enumerator needs its own case; without one it would be sent under the text returned below.
QString wireText(SecurityEventType type)
{
    switch (type) {
    case SecurityEventType::certPinningFailed:
        break;
    }
    return QStringLiteral("cert_pinning_failed");
}

// The level is written even when the event has none set, unlike in toBatchItem.
util::Json AnomalyDetectionEvent::toJson() const
{
    util::Json json = util::Json::object();
    json["device_id"] = deviceId.toStdString();
    json["event_type"] = wireText(type).toStdString();
    json["event_level"] = kLevelText;
    json["timestamp"] = timestamp;
    if (hasData(data))
        json["event_data"] = *data;
    if (userId)
        json["user_id"] = userId->toStdString();
    if (realtime)
        json["is_realtime"] = true;
    return json;
}

QString AnomalyDetectionEvent::toString() const
{
    return QStringLiteral("AnomalyDetectionEvent(deviceId: %1, type: %2, level: %3, ts: %4)")
        .arg(deviceId, wireText(type), QLatin1String(kLevelText))
        .arg(timestamp);
}

// Leaves out the device id, which the senders add themselves, and also the user id and the
// realtime mark.
util::Json AnomalyDetectionEvent::toBatchItem() const
{
    util::Json item = util::Json::object();
    item["event_type"] = wireText(type).toStdString();
    item["timestamp"] = timestamp;
    if (level)
        item["event_level"] = kLevelText;
    if (hasData(data))
        item["event_data"] = *data;
    return item;
}

QCoro::Task<util::Json> apiDeviceEvent(util::Json params)
{
    co_return co_await panel::callAction(QStringLiteral("device.event"), std::move(params));
}

QCoro::Task<util::Json> apiDeviceEvents(util::Json params)
{
    co_return co_await panel::callAction(QStringLiteral("device.events"), std::move(params));
}

EventReportService::EventReportService()
    : m_timer(platform::Clock::instance().createTimer())
{
    QPointer<EventReportService> self(this);
    connect(m_timer.get(), &platform::Timer::timeout, this, [self] {
        if (self)
            startDetached(self->flushEvents());
    });
    m_timer->start(kFlushPeriod, true);
}

EventReportService::~EventReportService() = default;

EventReportService &EventReportService::instance()
{
    if (!eventReportSlot())
        eventReportSlot() = std::make_unique<EventReportService>();
    return *eventReportSlot();
}

bool EventReportService::exists() { return eventReportSlot() != nullptr; }

void EventReportService::resetInstance() { eventReportSlot().reset(); }

QCoro::Task<> EventReportService::recordEvent(std::optional<util::Json> data, SecurityEventType type, bool realtime,
                                              std::optional<EventLevel> level)
{
    try {
        const DeviceManager &devices = DeviceManager::instance();
        AnomalyDetectionEvent event{devices.deviceId().value_or(QString()),
                                    type,
                                    level,
                                    platform::Clock::instance().nowMs() / 1000,
                                    std::move(data),
                                    devices.userId(),
                                    realtime};
        // A realtime event bypasses the buffer and its send result is not looked at, so it gets a
        // single attempt.
        if (realtime) {
            co_await sendEvent(std::move(event));
            co_return;
        }
        m_buffer.append(std::move(event));
        // After a failed flush the buffer stays full, so each further event tries again. If the
        // 51st succeeds in this, the first 50 go and one stays.
        if (m_buffer.size() >= kBatchSize)
            co_await flushEvents();
    } catch (...) {
        // A lost security event must not disturb the caller.
    }
}

QCoro::Task<> EventReportService::flushEvents()
{
    // Only one flush runs at a time; a second one would copy and send the same leading events
    // again.
    if (m_buffer.isEmpty() || m_flushing)
        co_return;
    // The service may be destroyed while the upload is awaited, so members are touched afterwards
    // only if this pointer still holds.
    QPointer<EventReportService> self(this);
    m_flushing = true;
    try {
        const QList<AnomalyDetectionEvent> batch = m_buffer.mid(0, kBatchSize);
        const bool sent = co_await uploadEventBatch(batch);
        if (!self)
            co_return;
        // Events recorded during the upload were appended behind the batch, so removing from the
        // front hits just those sent: 50 sent and 3 added leave 3.
        if (sent)
            m_buffer.remove(0, std::min(batch.size(), m_buffer.size()));
    } catch (...) {
        // The events stay for the next flush.
    }
    if (self)
        m_flushing = false;
}

QCoro::Task<bool> EventReportService::uploadEventBatch(QList<AnomalyDetectionEvent> events)
{
    try {
        util::Json items = util::Json::array();
        for (const AnomalyDetectionEvent &event : events)
            items.push_back(event.toBatchItem());
        util::Json params = util::Json::object();
        // The id is read at upload time and covers the whole batch, whatever ids the events were
        // recorded with.
        params["device_id"] = currentDeviceId().toStdString();
        params["events"] = std::move(items);
        co_await apiDeviceEvents(std::move(params));
        co_return true;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> EventReportService::sendEvent(AnomalyDetectionEvent event)
{
    try {
        util::Json params = event.toBatchItem();
        util::Json ordered = util::Json::object();
        ordered["device_id"] = event.deviceId.toStdString();
        for (auto it = params.begin(); it != params.end(); ++it)
            ordered[it.key()] = it.value();
        co_await apiDeviceEvent(std::move(ordered));
        co_return true;
    } catch (...) {
        co_return false;
    }
}

void installPinningFailureReporter()
{
    net::CertificatePinning::setFailureHook([](const util::Json &eventData) {
        // The instance is looked up at each failure, so the hook stays valid after resetInstance.
        startDetached(EventReportService::instance().recordEvent(eventData, SecurityEventType::certPinningFailed, true));
    });
}

} // namespace solvane::account
