#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace solvane::platform {

struct ProcessResult {
    bool started = false;   // false: the program could not be started
    bool timedOut = false;  // killed at the time limit
    int exitCode = -1;      // meaningful when started and not timed out
    QString standardOutput;
    QString standardError;
    bool standardOutputIsUtf8 = true; // false: standardOutput holds replacement characters
    QString startError;     // "Cannot run <program>: <reason>"; empty when it started

    bool succeeded() const { return started && !timedOut && exitCode == 0; }
};

// Runs a program with an argument list, never through a shell. A program named
// without a path is looked up on PATH; one that is not there, or cannot be
// started, fails at once with a message naming it. Each program runs in a
// process group of its own, and the time limit ends the whole group.
class ProcessRunner {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{10'000};

    virtual ~ProcessRunner() = default;

    virtual QCoro::Task<ProcessResult> run(QString program, QStringList arguments,
                                           std::chrono::milliseconds timeout = kDefaultTimeout) = 0;
    // Blocking form for the few places that cannot wait on the event loop
    // (restoring settings while the application terminates).
    virtual ProcessResult runBlocking(const QString &program, const QStringList &arguments,
                                      std::chrono::milliseconds timeout = kDefaultTimeout) = 0;

    static ProcessRunner &instance();
    // Installs a runner (not owned); nullptr restores the system runner.
    static void setInstance(ProcessRunner *runner);

    // Kills every child the system runner has running now, with their process
    // groups, so that a process forced to end leaves none behind. Safe to call
    // from any thread.
    static void killRunningChildren();
};

class SystemProcessRunner : public ProcessRunner {
public:
    QCoro::Task<ProcessResult> run(QString program, QStringList arguments,
                                   std::chrono::milliseconds timeout) override;
    ProcessResult runBlocking(const QString &program, const QStringList &arguments,
                              std::chrono::milliseconds timeout) override;
};

} // namespace solvane::platform
