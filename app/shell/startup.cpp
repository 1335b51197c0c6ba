/*
 * Runs the program's start in a fixed order around the first painted frame. scheduleFirstFrame has
 * the window build its frame; once that is painted, startAfterFirstFrame loads the settings,
 * rebuilds the root, runs the subscription hook and shows the window, awaiting each step before
 * the next. HTTP set-up is left to a later turn of the event loop and is waited for only up to a
 * limit. sequenceFinished and deferredStartupFinished mark the ends of the two parts.
 */
#include "shell/startup.h"

#include "diagnostics/error_hooks.h"
#include "panel/airport_service.h"
#include "platform/clock.h"
#include "settings/settings_service.h"
#include "shell/root_app.h"
#include "ui/first_frame_gate.h"
#include "ui/main_window.h"
#include "util/logger.h"

#include <QTimer>

#include <memory>

namespace solvane::shell {
namespace {

const QString kMainTag = QStringLiteral("Main");

QString windowTitle()
{
    // The configured name is used only if the service is ready and its branding has a non-empty
    // one.
    const auto &service = panel::airportService();
    if (service.ready() && service.config()->branding && !service.config()->branding->appName.isEmpty())
        return service.config()->branding->appName;
    return QStringLiteral("Solvane");
}

} // namespace

Startup::Startup(ui::MainWindow *window, RootApp *root, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_root(root)
{
}

QElapsedTimer &Startup::stopwatch()
{
    static QElapsedTimer timer;
    return timer;
}

void Startup::logElapsed(const QString &what)
{
    // The stopwatch must have been started before this: elapsed() is undefined on a QElapsedTimer
    // that never was.
    util::logLine(kMainTag, QStringLiteral("T=%1ms %2").arg(stopwatch().elapsed()).arg(what));
}

void Startup::scheduleFirstFrame()
{
    // Queued: the callback runs once the whole frame, children included, is painted.
    connect(&ui::FirstFrameGate::instance(), &ui::FirstFrameGate::framePainted, this, &Startup::onFirstFrame,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    // Connected above before the build is queued, so the paint signal cannot be missed. With
    // m_window as context, the call is dropped if the window is destroyed first.
    if (m_window)
        QTimer::singleShot(0, m_window, &ui::MainWindow::buildFrame);
}

void Startup::onFirstFrame()
{
    logElapsed(QStringLiteral("first frame rendered"));
    diagnostics::runDetached(startAfterFirstFrame());
}

// Name and step are taken by value so that they live in the coroutine frame; references to the
// caller's temporaries could dangle while the step is suspended.
QCoro::Task<> Startup::runStep(QString name, Step step)
{
    try {
        co_await step();
    } catch (...) {
        // One failing step must not keep the window from appearing.
        diagnostics::onPlatformError(name + QLatin1String(": ") + diagnostics::describeException(std::current_exception()));
    }
}

QCoro::Task<> Startup::startAfterFirstFrame()
{
    diagnostics::installErrorHooks();
    co_await runStep(QStringLiteral("loadSettings"), [] { return settings::SettingsService::instance().loadSettings(); });
    // Comes after loadSettings so that the rebuild sees the loaded settings. After a failed load
    // it still runs.
    if (m_root)
        m_root->rebuild();
    if (m_loadUserSubscriptions)
        co_await runStep(QStringLiteral("loadUserSubscriptions"), m_loadUserSubscriptions);
    co_await runStep(QStringLiteral("setUpMainWindow"), [this] { return setUpMainWindow(); });
    scheduleDeferredStartup();
    // Set before the signal, so a slot that asks finished() gets true.
    m_finished = true;
    Q_EMIT sequenceFinished();
}

QCoro::Task<> Startup::setUpMainWindow()
{
    if (!m_window)
        co_return;
    m_window->applyWindowOptions(windowTitle());
    m_window->showWhenReady();
}

void Startup::scheduleDeferredStartup()
{
    QTimer::singleShot(0, this, [this] { diagnostics::runDetached(runDeferredStartup()); });
}

QCoro::Task<> Startup::runDeferredStartup()
{
    if (!m_initHttpOverrides) {
        Q_EMIT deferredStartupFinished();
        co_return;
    }
    // The set-up goes on after the limit; only the wait for it ends.
    struct Outcome {
        bool done = false;
        QString error;
    };
    auto outcome = std::make_shared<Outcome>();
    // Captures nothing and takes its data as parameters, because a coroutine's parameters are
    // copied into its frame while a lambda's captures are not. The shared Outcome lets the set-up
    // store its result even after this function has returned.
    auto run = [](Step step, std::shared_ptr<Outcome> outcome) -> QCoro::Task<> {
        try {
            co_await step();
        } catch (...) {
            outcome->error = diagnostics::describeException(std::current_exception());
        }
        outcome->done = true;
    };
    [[maybe_unused]] auto pending = run(m_initHttpOverrides, outcome);
    // With the clock at 5000 ms the deadline is 7000 ms. The loop looks every 20 ms and stops
    // early once the set-up is done, whether it succeeded or threw.
    const qint64 deadline = platform::Clock::instance().monotonicMs() + kHttpInitLimit.count();
    while (!outcome->done && platform::Clock::instance().monotonicMs() < deadline)
        co_await platform::Clock::instance().sleep(std::chrono::milliseconds(20));
    if (!outcome->done)
        util::logLine(kMainTag, QStringLiteral("HTTP overrides init error: TimeoutException after %1 ms")
                                    .arg(kHttpInitLimit.count()));
    else if (!outcome->error.isEmpty())
        util::logLine(kMainTag, QStringLiteral("HTTP overrides init error: ") + outcome->error);
    Q_EMIT deferredStartupFinished();
}

} // namespace solvane::shell
