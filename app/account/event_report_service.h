#pragma once

#include "util/json.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace solvane::platform {
class Timer;
}

namespace solvane::account {

enum class SecurityEventType { certPinningFailed };
enum class EventLevel { critical };

QString wireText(SecurityEventType type);

struct AnomalyDetectionEvent {
    QString deviceId;
    SecurityEventType type = SecurityEventType::certPinningFailed;
    std::optional<EventLevel> level;
    qint64 timestamp = 0; // whole seconds since the epoch
    std::optional<util::Json> data;
    std::optional<QString> userId;
    bool realtime = false;

    util::Json toJson() const;
    QString toString() const;
    // The compact form of one event in a `device.events` batch.
    util::Json toBatchItem() const;
};

// The panel's security-event actions; each answers the reply's data map.
QCoro::Task<util::Json> apiDeviceEvent(util::Json params);
QCoro::Task<util::Json> apiDeviceEvents(util::Json params);

// Security events for the panel: realtime ones are sent at once, the others
// buffered and sent in batches of at most 50 when 50 are waiting and every
// 300 s. Undelivered events stay in memory for the next try. Writes no log
// line. One process-wide instance, kept for the whole run.
class EventReportService : public QObject {
    Q_OBJECT
public:
    static constexpr int kBatchSize = 50;
    static constexpr std::chrono::milliseconds kFlushPeriod{300'000};

    EventReportService();
    ~EventReportService() override;

    static EventReportService &instance();
    static bool exists();
    // Forgets the process-wide instance, as a new process would start (tests).
    static void resetInstance();

    // Never fails.
    QCoro::Task<> recordEvent(std::optional<util::Json> data, SecurityEventType type, bool realtime,
                              std::optional<EventLevel> level = std::nullopt);
    QCoro::Task<> flushEvents();
    QCoro::Task<bool> uploadEventBatch(QList<AnomalyDetectionEvent> events);
    QCoro::Task<bool> sendEvent(AnomalyDetectionEvent event);

    const QList<AnomalyDetectionEvent> &buffer() const { return m_buffer; }

private:
    QList<AnomalyDetectionEvent> m_buffer;
    bool m_flushing = false;
    std::unique_ptr<platform::Timer> m_timer;
};

// Certificate-pinning failures go to the reporter as realtime events.
void installPinningFailureReporter();

} // namespace solvane::account
