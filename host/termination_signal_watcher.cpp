/*
 * A caught signal becomes one byte in a non-blocking pipe: forwardSignal writes its number, a
 * notifier on the read end wakes the event loop, and readPipe emits it as a Qt signal. A handler
 * has no object to work on, so the write end and the count of signals live in process-wide
 * atomics.
 */
#include "termination_signal_watcher.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace solvane::host {
namespace {

std::atomic<int> g_writeEnd{-1};
std::atomic<int> g_received{0};

extern "C" void forwardSignal(int signalNumber)
{
    // The interrupted code may be about to read errno, which write can change.
    const int savedErrno = errno;
    const int fd = g_writeEnd.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    // fetch_add returns the count before this signal: 0 for the first, which arms nothing, 1 for
    // the second, which arms the watchdog.
    if (g_received.fetch_add(1) > 0)
        ForcedExitWatchdog::arm(signalNumber);
    errno = savedErrno;
}

} // namespace

TerminationSignalWatcher::TerminationSignalWatcher(QObject *parent, std::chrono::milliseconds forcedExitGrace)
    : QObject(parent)
    , m_watchdog(forcedExitGrace)
{
    g_received.store(0);
    if (::pipe(m_pipe) != 0)
        return;
    for (const int fd : m_pipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    // Stored before the handlers go in, so the first signal caught already finds the pipe.
    g_writeEnd.store(m_pipe[1]);
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignalWatcher::readPipe);

    struct sigaction action {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESETHAND: a second signal must not end the process half-way
    // through a restore; the watchdog ends it should the restore hang.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &m_previous[i]);
}

TerminationSignalWatcher::~TerminationSignalWatcher()
{
    if (m_pipe[0] < 0)
        return;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &m_previous[i], nullptr);
    // Withdrawn before the close, since the descriptor's number may be reused.
    g_writeEnd.store(-1);
    delete m_notifier;
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void TerminationSignalWatcher::readPipe()
{
    unsigned char byte = 0;
    while (::read(m_pipe[0], &byte, 1) == 1)
        Q_EMIT terminationRequested(int(byte));
}

} // namespace solvane::host
