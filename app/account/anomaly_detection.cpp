/*
 * Builds two timer-driven services once per process and does their periodic work. The initializer
 * owns both; each starts its own timer in its constructor, so creating one is enough to set it
 * going. One service walks its queue on each tick, marks the waiting entries as uploaded after a
 * pause and hands copies to a callback; the other drops timestamps that have left their time
 * window. Destroying the initializer destroys the services and, with them, their timers.
 */
#include "account/anomaly_detection.h"

#include "account/event_report_service.h"
#include "net/http_certificate_pinning.h"
#include "platform/clock.h"
#include "util/logger.h"

#include <QDateTime>
#include <QPointer>
#include <QUuid>

namespace solvane::account {
namespace {

const QString kInitializerTag = QStringLiteral("AnomalyDetectionInitializer");
const QString kEventsTag = QStringLiteral("AnomalyEventService");

// The slot is a function-local static, so it is built on first use, and unlike a plain static
// object it can be emptied and filled again.
std::unique_ptr<AnomalyDetectionInitializer> &initializerSlot()
{
    static std::unique_ptr<AnomalyDetectionInitializer> slot;
    return slot;
}

qint64 nowSeconds() { return platform::Clock::instance().nowMs() / 1000; }

// The caller must keep the returned timer, since dropping the pointer destroys it and ends the
// ticks. Passing owner as the context object makes Qt cut the connection when owner is destroyed.
std::unique_ptr<platform::Timer> startPeriodic(QObject *owner, std::chrono::milliseconds period,
                                               std::function<void()> tick)
{
    std::unique_ptr<platform::Timer> timer = platform::Clock::instance().createTimer();
    QObject::connect(timer.get(), &platform::Timer::timeout, owner, std::move(tick));
    timer->start(period, true);
    return timer;
}

} // namespace

AnomalyEventService::AnomalyEventService()
{
    QPointer<AnomalyEventService> self(this);
    m_timer = startPeriodic(this, kBatchPeriod, [self] {
        if (self) {
            // The task is let go at once, but a QCoro coroutine runs on without its Task. It can
            // therefore outlive this service and has to check for that itself after it resumes.
            [[maybe_unused]] auto detached = self->processQueue();
        }
    });
}

AnomalyEventService::~AnomalyEventService() = default;

QCoro::Task<> AnomalyEventService::processQueue()
{
    // Positions are kept instead of references, because the list may reallocate during the pause.
    // Entries may be appended meanwhile, but removing or reordering any would make these positions
    // point at the wrong events.
    QList<qsizetype> pending;
    for (qsizetype i = 0; i < m_queue.size(); ++i) {
        if (!m_queue[i].uploaded)
            pending << i;
    }
    if (pending.isEmpty())
        co_return;
    QPointer<AnomalyEventService> self(this);
    util::Json events = util::Json::array();
    for (qsizetype index : pending)
        events.push_back(m_queue[index].event);
    // Built as the panel would take it; nothing is sent yet.
    [[maybe_unused]] const util::Json batch{
        {"batchId", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
        {"timestamp", QDateTime::fromMSecsSinceEpoch(platform::Clock::instance().nowMs(), Qt::UTC)
                          .toString(Qt::ISODateWithMs)
                          .toStdString()},
        {"events", events},
    };
    const QString count = QString::number(pending.size());
    util::logLine(kEventsTag, QStringLiteral("准备上报 ") + count + QStringLiteral(" 个事件"));
    try {
        // Nothing is sent: the pause stands in for the transfer.
        co_await platform::Clock::instance().sleep(kUploadPause);
        // The service may have been destroyed during the pause, so no member may be touched before
        // this check. The catch block needs the same check.
        if (!self)
            co_return;
        for (qsizetype index : pending) {
            m_queue[index].uploaded = true;
            m_queue[index].retryCount = 0;
        }
        util::logLine(kEventsTag, count + QStringLiteral(" 个事件上报成功"));
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        util::logLine(kEventsTag, QStringLiteral("事件上报失败: ") + QString::fromUtf8(error.what()));
        // Failed entries stay not uploaded, so the next run picks them up again. The count goes 1,
        // 2, 3 and then stays at 3.
        for (qsizetype index : pending)
            m_queue[index].retryCount = std::min(m_queue[index].retryCount + 1, kMaxRetries);
    }
    // The callback runs after success and after failure alike, and gets copies whose uploaded flag
    // tells the two apart. It must come before the removal below, which shifts the positions held
    // in pending.
    if (m_batchCallback) {
        QList<QueuedAnomalyEvent> handed;
        for (qsizetype index : pending)
            handed << m_queue[index];
        m_batchCallback(handed);
    }
    m_queue.removeIf([](const QueuedAnomalyEvent &event) { return event.uploaded && event.retryCount == 0; });
}

ApiGuardService::ApiGuardService()
{
    QPointer<ApiGuardService> self(this);
    m_timer = startPeriodic(this, kCleanupPeriod, [self] {
        if (self)
            self->cleanup();
    });
}

ApiGuardService::~ApiGuardService() = default;

void ApiGuardService::cleanup()
{
    const qint64 now = nowSeconds();
    // The comparison is strict: with now at 1000 and a window of 60, a time of 939 goes and 940
    // stays. A list that runs empty keeps its key in the table.
    for (QHash<QString, QList<qint64>> *table : {&requestTimes, &failureTimes, &burstTimes}) {
        for (QList<qint64> &times : *table)
            times.removeIf([now](qint64 time) { return time < now - kRequestWindowSeconds; });
    }
    // Here a key has a single time, so the whole entry goes once that is over 300 s old: at 1000,
    // 699 goes and 700 stays.
    keyTimes.removeIf([now](const QHash<QString, qint64>::iterator &entry) {
        return entry.value() < now - kKeyWindowSeconds;
    });
    util::logLine(QStringLiteral("ApiGuardService"), QStringLiteral("清理过期数据完成"));
}

AnomalyDetectionInitializer &AnomalyDetectionInitializer::instance()
{
    if (!initializerSlot())
        initializerSlot() = std::make_unique<AnomalyDetectionInitializer>();
    return *initializerSlot();
}

// References obtained from instance() dangle after this; the next instance() call builds a fresh,
// uninitialized object.
void AnomalyDetectionInitializer::resetInstance() { initializerSlot().reset(); }

QCoro::Task<> AnomalyDetectionInitializer::initAnomalyDetection()
{
    if (m_initialized) {
        util::logLine(kInitializerTag, QStringLiteral("系统已初始化"));
        co_return;
    }
    util::logLine(kInitializerTag, QStringLiteral("开始初始化异常检测系统..."));
    try {
        // Both services are created only if absent, so a call that follows a failed one reuses
        // what was already built and does not start second timers.
        if (!m_guard)
            m_guard = std::make_unique<ApiGuardService>();
        if (!m_events)
            m_events = std::make_unique<AnomalyEventService>();
        EventReportService::instance();
        net::CertificatePinning::instance();
        m_events->setBatchCallback([](const QList<QueuedAnomalyEvent> &batch) {
            util::logLine(kInitializerTag,
                          QStringLiteral("事件批次准备就绪 (%1 个事件)").arg(batch.size()));
        });
        // Set last, so that an exception in any step above leaves the system uninitialized and a
        // later call tries again.
        m_initialized = true;
        util::logLine(kInitializerTag, QStringLiteral("异常检测系统初始化完成"));
    } catch (const std::exception &error) {
        util::logLine(kInitializerTag, QStringLiteral("初始化异常: ") + QString::fromUtf8(error.what()));
        // The exception is logged and passed on; whoever awaits the task receives it.
        throw;
    }
}

} // namespace solvane::account
