#pragma once

#include <chrono>
#include <thread>

namespace solvane::host {

// The last resort of a process asked again and again to end: once armed, it
// waits out a grace period on a thread of its own and then, should the process
// still be there, kills its child processes and ends it by the signal that
// armed it. Arming is async-signal-safe (one write to a pipe), so a signal
// handler can do it. One watchdog per process.
class ForcedExitWatchdog {
public:
    explicit ForcedExitWatchdog(std::chrono::milliseconds grace);
    ~ForcedExitWatchdog();
    ForcedExitWatchdog(const ForcedExitWatchdog &) = delete;
    ForcedExitWatchdog &operator=(const ForcedExitWatchdog &) = delete;

    // From a signal handler too. Later calls while armed change nothing.
    static void arm(int signalNumber);

private:
    void watch();

    std::chrono::milliseconds m_grace;
    int m_pipe[2] = {-1, -1};
    std::thread m_thread;
};

} // namespace solvane::host
