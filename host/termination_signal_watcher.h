#pragma once

#include "forced_exit_watchdog.h"

#include "platform/system_proxy_backend.h"

#include <QObject>

#include <array>
#include <chrono>
#include <csignal>

class QSocketNotifier;

namespace solvane::host {

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the main thread, so the
// application ends the orderly way (restoring the system proxy) instead of
// dying where it stands. The handler only writes to pipes; the event loop
// reads one of them. A repeated signal does not cut the restore short: only
// when the process is still there forcedExitGrace after it does the process
// end, taking its child processes along.
// One watcher per process; destroying it puts the earlier handlers back.
class TerminationSignalWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};
    // Longer than a command's time limit, with room for the rest of a restore.
    static constexpr std::chrono::milliseconds kForcedExitGrace = 3 * platform::SystemProxyBackend::kCommandTimeout;

    explicit TerminationSignalWatcher(QObject *parent = nullptr,
                                      std::chrono::milliseconds forcedExitGrace = kForcedExitGrace);
    ~TerminationSignalWatcher() override;

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    void readPipe();

    int m_pipe[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
    ForcedExitWatchdog m_watchdog;
    std::array<struct sigaction, kSignals.size()> m_previous{};
};

} // namespace solvane::host
