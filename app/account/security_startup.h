#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace solvane::platform {
class Timer;
}

namespace solvane::account {

struct SecurityInitResult {
    bool success = false;
    std::optional<QString> error;
};

// Brings the service layer into a usable state once per process, before the
// start-up gate decides on a screen, and starts the background services 3 s
// later: temporary-file clean-up, the security-event services and the
// crash-report upload. A failed start leaves the once-flag unset, so the next
// call runs every phase again.
class SecurityStartup : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kAirportInitLimit{8000};
    static constexpr std::chrono::milliseconds kBackgroundDelay{3000};
    static constexpr const char *kFailurePrefix = "安全模块初始化失败: ";

    // The two services phase 3 starts together; the process-wide ones by default.
    struct ParallelSteps {
        std::function<QCoro::Task<>()> initEncryptedHttp;
        std::function<QCoro::Task<>()> initializeAirport;
    };

    SecurityStartup();
    ~SecurityStartup() override;

    static SecurityStartup &instance();
    // Forgets the process-wide state, as a new process would start (tests).
    static void resetInstance();

    void setParallelSteps(ParallelSteps steps) { m_steps = std::move(steps); }

    // Never fails.
    QCoro::Task<SecurityInitResult> initializeSecurity();
    void scheduleBackgroundTasks();
    // Never fails; each task fails on its own.
    QCoro::Task<> runBackgroundTasks();

    bool isInitialized() const { return m_initialized; }
    bool backgroundTasksScheduled() const { return m_backgroundTimer != nullptr; }

Q_SIGNALS:
    void backgroundTasksFinished();

private:
    QCoro::Task<> runPhases();
    QCoro::Task<> runParallelPhase();

    ParallelSteps m_steps;
    bool m_initialized = false;
    std::unique_ptr<platform::Timer> m_backgroundTimer;
};

inline QCoro::Task<SecurityInitResult> initializeSecurity() { return SecurityStartup::instance().initializeSecurity(); }

} // namespace solvane::account
