#pragma once

#include "util/json.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace solvane::platform {
class Timer;
}

namespace solvane::account {

struct QueuedAnomalyEvent {
    util::Json event;
    bool uploaded = false;
    int retryCount = 0;
};

// A queue of anomaly events handed on in batches every 300 s. Nothing in the
// client queues events; the service only keeps its timer running.
class AnomalyEventService : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kBatchPeriod{300'000};
    static constexpr std::chrono::milliseconds kUploadPause{100};
    static constexpr int kMaxRetries = 3;

    using BatchCallback = std::function<void(const QList<QueuedAnomalyEvent> &batch)>;

    AnomalyEventService();
    ~AnomalyEventService() override;

    void setBatchCallback(BatchCallback callback) { m_batchCallback = std::move(callback); }
    QList<QueuedAnomalyEvent> &queue() { return m_queue; }
    QCoro::Task<> processQueue();

private:
    QList<QueuedAnomalyEvent> m_queue;
    BatchCallback m_batchCallback;
    std::unique_ptr<platform::Timer> m_timer;
};

// Request times per path and per key for request guards; expired entries are
// dropped every 300 s. Nothing in the client fills the tables.
class ApiGuardService : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCleanupPeriod{300'000};
    static constexpr qint64 kRequestWindowSeconds = 60;
    static constexpr qint64 kKeyWindowSeconds = 300;

    ApiGuardService();
    ~ApiGuardService() override;

    void cleanup();

    QHash<QString, QList<qint64>> requestTimes;
    QHash<QString, QList<qint64>> failureTimes;
    QHash<QString, QList<qint64>> burstTimes;
    QHash<QString, qint64> keyTimes;

private:
    std::unique_ptr<platform::Timer> m_timer;
};

// Sets the anomaly services up once per process.
class AnomalyDetectionInitializer {
public:
    static AnomalyDetectionInitializer &instance();
    // Forgets the process-wide services, as a new process would start (tests).
    static void resetInstance();

    QCoro::Task<> initAnomalyDetection();
    bool isInitialized() const { return m_initialized; }

private:
    std::unique_ptr<ApiGuardService> m_guard;
    std::unique_ptr<AnomalyEventService> m_events;
    bool m_initialized = false;
};

} // namespace solvane::account
