/*
 * Counts down to a forced end on a thread of its own, fed through a pipe. The constructor
 * publishes the write end in g_armEnd and starts watch; arm sends the signal number through it,
 * and watch then ends the process unless the destructor's stop byte arrives first.
 */
#include "forced_exit_watchdog.h"

#include "platform/process_runner.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace solvane::host {
namespace {

// No signal has the number 0: it tells the watching thread to stop.
constexpr unsigned char kStop = 0;

// Write end of the live watchdog's pipe, global because a signal handler has no object at hand; at
// -1, arm does nothing.
std::atomic<int> g_armEnd{-1};

// The next byte, or none when none came within timeout (negative: no limit).
int nextByte(int fd, int timeoutMs)
{
    pollfd wait{fd, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&wait, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    // A failed read or a closed pipe also counts as stop, so a broken pipe makes the watcher leave
    // rather than end the process.
    unsigned char byte = kStop;
    if (ready == 1 && ::read(fd, &byte, 1) != 1)
        return kStop;
    return ready == 1 ? byte : -1;
}

// The default action is put back first, so that the signal kills instead of reaching the host's
// handler again. Should it not end the process, _exit does, with 143 (128 + 15) for SIGTERM.
[[noreturn]] void endBy(int signalNumber)
{
    platform::ProcessRunner::killRunningChildren();
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signalNumber, &defaultAction, nullptr);
    ::kill(::getpid(), signalNumber);
    ::_exit(128 + signalNumber);
}

} // namespace

ForcedExitWatchdog::ForcedExitWatchdog(std::chrono::milliseconds grace)
    : m_grace(grace)
{
    if (::pipe(m_pipe) != 0)
        return;
    // Child processes must not inherit the pipe. The write end is non-blocking as well, so a full
    // pipe cannot hold up a signal handler.
    for (const int fd : m_pipe)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_pipe[1], F_SETFL, ::fcntl(m_pipe[1], F_GETFL) | O_NONBLOCK);
    g_armEnd.store(m_pipe[1]);
    m_thread = std::thread([this] { watch(); });
}

ForcedExitWatchdog::~ForcedExitWatchdog()
{
    if (m_pipe[0] < 0)
        return;
    // Withdrawn before the stop byte is sent, so later arm calls find no pipe; the join precedes
    // the closes because watch still polls the read end.
    g_armEnd.store(-1);
    const unsigned char stop = kStop;
    [[maybe_unused]] const ssize_t written = ::write(m_pipe[1], &stop, 1);
    m_thread.join();
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void ForcedExitWatchdog::arm(int signalNumber)
{
    const int fd = g_armEnd.load();
    if (fd < 0)
        return;
    const auto byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
}

void ForcedExitWatchdog::watch()
{
    const int signalNumber = nextByte(m_pipe[0], -1);
    if (signalNumber <= kStop)
        return;
    using Clock = std::chrono::steady_clock;
    // Fixed once, so repeated signals do not extend it: with a grace of 3000 ms and another signal
    // after 1000, the next wait is 2000.
    const auto deadline = Clock::now() + m_grace;
    for (;;) {
        // Rounded up, so a remainder of 0.4 ms waits 1 ms and the process is not ended early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            endBy(signalNumber);
        // Further signals only repeat the request; the process is ending already.
        if (nextByte(m_pipe[0], int(left.count())) == kStop)
            return;
    }
}

} // namespace solvane::host
