#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace solvane::platform {

// A timer created by the clock; it fires timeout() once or repeatedly.
class Timer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start(std::chrono::milliseconds interval, bool repeating) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

Q_SIGNALS:
    void timeout();
};

// Time and timers. Every delay and period of the application goes through the
// process-wide clock, so tests can replace it with a ManualClock and run long
// periods in no time.
class Clock {
public:
    virtual ~Clock() = default;

    virtual qint64 nowMs() const = 0;       // wall clock, ms since the Unix epoch
    virtual qint64 monotonicMs() const = 0; // steady clock for durations
    virtual std::unique_ptr<Timer> createTimer() = 0;

    // Completes after the delay (a single-shot timer of this clock).
    QCoro::Task<> sleep(std::chrono::milliseconds delay);

    static Clock &instance();
    // Installs a clock (not owned); nullptr restores the system clock.
    static void setInstance(Clock *clock);
};

class SystemClock : public Clock {
public:
    qint64 nowMs() const override;
    qint64 monotonicMs() const override;
    std::unique_ptr<Timer> createTimer() override;
};

// A clock that moves only when advance() is called; due timers fire in order.
class ManualClock : public Clock {
public:
    explicit ManualClock(qint64 startMs = 1'700'000'000'000);
    ~ManualClock() override;

    qint64 nowMs() const override { return m_nowMs; }
    qint64 monotonicMs() const override { return m_nowMs; }
    std::unique_ptr<Timer> createTimer() override;

    void advance(std::chrono::milliseconds by);
    int activeTimerCount() const;

private:
    class ManualTimer;
    friend class ManualTimer;
    qint64 m_nowMs;
    std::vector<ManualTimer *> m_timers;
};

} // namespace solvane::platform
