#pragma once

#include <QObject>

#include <array>
#include <csignal>

class QSocketNotifier;

namespace solvane::host {

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the main thread, so the
// application ends the orderly way (restoring the system proxy) instead of
// dying where it stands. The handler only writes to a pipe; the event loop
// reads it. A second signal of the same kind ends the process at once.
// One watcher per process; destroying it puts the earlier handlers back.
class TerminationSignalWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};

    explicit TerminationSignalWatcher(QObject *parent = nullptr);
    ~TerminationSignalWatcher() override;

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    void readPipe();

    int m_pipe[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
    std::array<struct sigaction, kSignals.size()> m_previous{};
};

} // namespace solvane::host
