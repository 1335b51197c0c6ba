#pragma once

#include "termination_signal_watcher.h"

#include "platform/system_proxy_backend.h"

#include <QObject>

#include <chrono>
#include <memory>

class QApplication;

namespace solvane::host {

class LifecycleChannel;

// The host's side of the application's life: it answers the lifecycle channel,
// turns SIGTERM, SIGINT and SIGHUP into an orderly end, keeps the application
// running when its last window closes (it lives on in the tray), and, whenever
// the application ends, gives back the system proxy settings that
// desktop_proxy_state.json records as owned.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    AppDelegate(QApplication &app, std::unique_ptr<platform::SystemProxyBackend> backend,
                std::chrono::milliseconds forcedExitGrace);
    ~AppDelegate() override;

    // Runs as the event loop ends: restores synchronously, then lets the application go.
    void applicationShouldTerminate();
    // Ends the event loop (lifecycle channel, termination signals).
    void requestTermination();

    // The state file as the application library writes it.
    static QString desktopProxyStateFilePath();

private:
    std::unique_ptr<platform::SystemProxyBackend> m_backend;
    LifecycleChannel *m_channel = nullptr;
    TerminationSignalWatcher *m_signals = nullptr;
};

// Call once from the host's main, right after the QApplication is created and
// before its event loop runs. The delegate is a child of app. The first form
// uses the platform's own proxy settings ("/usr/sbin/networksetup" on macOS).
// forcedExitGrace: how long a repeated termination signal lets the restore run
// on before the process is ended.
AppDelegate *installTerminationRestore(QApplication &app);
AppDelegate *installTerminationRestore(
    QApplication &app, std::unique_ptr<platform::SystemProxyBackend> backend,
    std::chrono::milliseconds forcedExitGrace = TerminationSignalWatcher::kForcedExitGrace);

} // namespace solvane::host
