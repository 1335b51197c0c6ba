/*
 * Runs the startup in three awaited phases and, after the first success, a delayed background run
 * that nobody waits for. A failure in the phases becomes a result with a message and leaves
 * m_initialized unset, so a later call runs them again; background failures are only logged. The
 * object can be destroyed during a wait, through resetInstance, so the coroutines check a QPointer
 * before they touch members afterwards.
 */
#include "account/security_startup.h"

#include "account/anomaly_detection.h"
#include "account/device_manager.h"
#include "account/event_report_service.h"
#include "account/temp_file_cleaner.h"
#include "account/token_check_failure.h"
#include "diagnostics/crash_report.h"
#include "net/http_time_limit.h"
#include "panel/airport_service.h"
#include "panel/encrypted_http.h"
#include "platform/clock.h"
#include "platform/preferences_store.h"
#include "security/key_manager.h"
#include "security/secure_storage.h"
#include "util/logger.h"

#include <QPointer>

namespace solvane::account {
namespace {

const QString kSecurityStartupTag = QStringLiteral("Security");
constexpr QLatin1String kCrashReportPreference{"settings_crash_report"};

std::unique_ptr<SecurityStartup> &securityStartupSlot()
{
    static std::unique_ptr<SecurityStartup> slot;
    return slot;
}

SecurityStartup::ParallelSteps processWideSteps()
{
    return {
        [] { return panel::EncryptedHttp::instance().initEncryptedHttp(); },
        []() -> QCoro::Task<> { co_await panel::airportService().initializeAirport(); },
    };
}

// Absent or true: crash reports are on. Nothing in the client writes it.
bool crashReportsAllowed()
{
    const std::optional<QVariant> stored = platform::PreferencesStore::instance().value(kCrashReportPreference);
    // Only a stored boolean false turns reports off; a value of another type, such as the string
    // "false", leaves them on.
    return !stored || stored->typeId() != QMetaType::Bool || stored->toBool();
}

// Keeps the exception for the caller to rethrow later. failure is a reference into the caller's
// frame, so the caller must await this task before it returns.
QCoro::Task<> waitFor(QCoro::Task<> task, std::exception_ptr &failure)
{
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
}

// Gives the task a value, so that awaitWithin's optional tells "finished" (true) from "limit
// reached" (empty).
QCoro::Task<bool> asValueTask(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

// Swallows the exception after logging it, so one failed background step does not stop the next.
QCoro::Task<> logFailure(QCoro::Task<> task, QString prefix)
{
    try {
        co_await std::move(task);
    } catch (...) {
        util::logLine(kSecurityStartupTag, prefix + errorText(std::current_exception()));
    }
}

} // namespace

SecurityStartup::SecurityStartup()
    : m_steps(processWideSteps())
{
}

SecurityStartup::~SecurityStartup() = default;

SecurityStartup &SecurityStartup::instance()
{
    if (!securityStartupSlot())
        securityStartupSlot() = std::make_unique<SecurityStartup>();
    return *securityStartupSlot();
}

// A later instance() builds a new object with m_initialized unset, so its startup runs in full
// again.
void SecurityStartup::resetInstance()
{
    securityStartupSlot().reset();
    AnomalyDetectionInitializer::resetInstance();
    EventReportService::resetInstance();
}

// Once initialised, a call returns success at once. The flag is set only after the phases, so
// calls that overlap before that each run them.
QCoro::Task<SecurityInitResult> SecurityStartup::initializeSecurity()
{
    if (m_initialized)
        co_return SecurityInitResult{true, std::nullopt};
    QPointer<SecurityStartup> self(this);
    try {
        co_await runPhases();
    } catch (...) {
        const QString error = errorText(std::current_exception());
        util::logLine(kSecurityStartupTag, QStringLiteral("Initialization failed: ") + error);
        co_return SecurityInitResult{false, QString::fromUtf8(kFailurePrefix) + error};
    }
    // The phases succeeded but the object is gone: report success without touching members or
    // scheduling anything.
    if (!self)
        co_return SecurityInitResult{true, std::nullopt};
    const bool first = !m_initialized;
    m_initialized = true;
    util::logLine(kSecurityStartupTag, QStringLiteral("Core initialization completed"));
    // Two overlapping first runs schedule the background work once.
    if (first)
        scheduleBackgroundTasks();
    co_return SecurityInitResult{true, std::nullopt};
}

// The phases run strictly in order, and an exception in one keeps the later ones from starting.
QCoro::Task<> SecurityStartup::runPhases()
{
    util::logLine(kSecurityStartupTag, QStringLiteral("Phase 1: Core initialization..."));
    security::SecureStorage::instance().initSecureStorage();
    QCoro::Task<> deviceState = DeviceManager::instance().loadDeviceState();
    co_await std::move(deviceState);
    // The key registration goes to the build's default API base URL, which
    // the key exchange reads from the entry points itself.
    security::KeyManager::instance();

    util::logLine(kSecurityStartupTag, QStringLiteral("Phase 2: RSA key migration..."));
    security::KeyManager::instance().migrateRsaKeys();

    util::logLine(kSecurityStartupTag, QStringLiteral("Phase 3: Parallel initialization..."));
    co_await runParallelPhase();
}

QCoro::Task<> SecurityStartup::runParallelPhase()
{
    std::exception_ptr queryFailure;
    std::exception_ptr airportFailure;
    // Both start before either is waited for.
    QCoro::Task<> query = waitFor(m_steps.initEncryptedHttp(), queryFailure);
    // QCoro tasks start when they are called, so by now both steps are under way. Only this one
    // has a limit; the query is waited for however long it takes.
    QCoro::Task<bool> airportStep = asValueTask(m_steps.initializeAirport());
    std::optional<bool> airportDone;
    try {
        // The airport initialisation is not cancelled: it may still publish a
        // configuration after the limit.
        QCoro::Task<std::optional<bool>> limited = net::awaitWithin(std::move(airportStep), kAirportInitLimit);
        airportDone = co_await std::move(limited);
        // Reaching the limit is not a failure: startup goes on and can still succeed.
        if (!airportDone)
            util::logLine(kSecurityStartupTag, QStringLiteral("Airport init timeout, using default config"));
    } catch (...) {
        airportFailure = std::current_exception();
    }
    // Awaited even when the airport step has failed, because waitFor writes to queryFailure in
    // this frame.
    co_await std::move(query);
    // If both steps failed, the query's exception is the one reported and the airport's is
    // dropped.
    if (queryFailure)
        std::rethrow_exception(queryFailure);
    if (airportFailure)
        std::rethrow_exception(airportFailure);
}

// Returns at once, so initializeSecurity does not wait for the background work. The timer belongs
// to this object and goes with it.
void SecurityStartup::scheduleBackgroundTasks()
{
    m_backgroundTimer = platform::Clock::instance().createTimer();
    QPointer<SecurityStartup> self(this);
    connect(m_backgroundTimer.get(), &platform::Timer::timeout, this, [self] {
        if (self) {
            // Dropping a QCoro task does not cancel it; the coroutine runs on by itself.
            [[maybe_unused]] auto detached = self->runBackgroundTasks();
        }
    });
    m_backgroundTimer->start(kBackgroundDelay, false);
}

// Cleanup and anomaly detection run one after the other. The crash upload is not awaited, so the
// closing log line and the signal can come before it has ended.
QCoro::Task<> SecurityStartup::runBackgroundTasks()
{
    QPointer<SecurityStartup> self(this);
    QCoro::Task<> cleanup = logFailure(TempFileCleaner::instance().cleanupTempFiles(),
                                       QStringLiteral("Temp file cleanup failed: "));
    co_await std::move(cleanup);
    QCoro::Task<> anomaly = logFailure(AnomalyDetectionInitializer::instance().initAnomalyDetection(),
                                       QStringLiteral("Anomaly detection init failed: "));
    co_await std::move(anomaly);
    if (crashReportsAllowed()) {
        // Started together; neither is waited for.
        [[maybe_unused]] auto upload = logFailure(diagnostics::CrashReport::instance().uploadPendingCrashReports(),
                                                  QStringLiteral("Crash report upload failed: "));
        try {
            diagnostics::CrashReport::instance().cleanupOldCrashReports();
        } catch (...) {
            util::logLine(kSecurityStartupTag, QStringLiteral("Crash report cleanup failed: ") + errorText(std::current_exception()));
        }
    }
    util::logLine(kSecurityStartupTag, QStringLiteral("Background tasks completed"));
    // The signal needs a live object, which the waits above do not guarantee.
    if (self)
        Q_EMIT backgroundTasksFinished();
}

} // namespace solvane::account
