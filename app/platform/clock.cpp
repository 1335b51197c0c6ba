/*
 * Supplies time and timers through a replaceable process-wide clock. Clock::instance() returns the
 * installed clock, or a system clock built on first use. The system clock wraps QTimer, which
 * fires from the event loop, while the manual one keeps its own time and a list of its timers,
 * which advance() searches for those that are due. A manual timer and its clock hold plain
 * pointers to each other, so both destructors clear the link.
 */
#include "platform/clock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <algorithm>

namespace solvane::platform {
namespace {

class QtTimer : public Timer {
public:
    QtTimer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, this, &Timer::timeout);
        // Qt's default coarse timers may be off by about 5 percent of the interval.
        m_timer.setTimerType(Qt::PreciseTimer);
    }
    void start(std::chrono::milliseconds interval, bool repeating) override
    {
        m_timer.setSingleShot(!repeating);
        m_timer.start(interval);
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

Clock *&installedClock()
{
    static Clock *clock = nullptr;
    return clock;
}

} // namespace

QCoro::Task<> Clock::sleep(std::chrono::milliseconds delay)
{
    // The coroutine's frame owns the timer, which keeps it alive while the coroutine is suspended.
    std::unique_ptr<Timer> timer = createTimer();
    timer->start(delay, false);
    co_await qCoro(timer.get(), &Timer::timeout);
}

Clock &Clock::instance()
{
    static SystemClock systemClock;
    return installedClock() ? *installedClock() : systemClock;
}

void Clock::setInstance(Clock *clock) { installedClock() = clock; }

qint64 SystemClock::nowMs() const { return QDateTime::currentMSecsSinceEpoch(); }

qint64 SystemClock::monotonicMs() const
{
    // Counting begins at the first call, so only the difference between two values has a meaning.
    static QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

std::unique_ptr<Timer> SystemClock::createTimer() { return std::make_unique<QtTimer>(); }

class ManualClock::ManualTimer : public Timer {
public:
    explicit ManualTimer(ManualClock *clock)
        : m_clock(clock)
    {
        m_clock->m_timers.push_back(this);
    }
    ~ManualTimer() override
    {
        if (m_clock)
            std::erase(m_clock->m_timers, this);
    }
    void start(std::chrono::milliseconds interval, bool repeating) override
    {
        m_interval = std::max<qint64>(interval.count(), 0);
        m_repeating = repeating;
        m_dueMs = m_clock ? m_clock->m_nowMs + m_interval : 0;
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    ManualClock *m_clock;
    qint64 m_interval = 0;
    qint64 m_dueMs = 0;
    bool m_repeating = false;
    bool m_active = false;
};

ManualClock::ManualClock(qint64 startMs)
    : m_nowMs(startMs)
{
}

ManualClock::~ManualClock()
{
    // Callers own the timers and may keep them past the clock; the null pointer stops their
    // destructors from touching the dead list.
    for (ManualTimer *timer : m_timers)
        timer->m_clock = nullptr;
}

std::unique_ptr<Timer> ManualClock::createTimer() { return std::make_unique<ManualTimer>(this); }

void ManualClock::advance(std::chrono::milliseconds by)
{
    const qint64 target = m_nowMs + by.count();
    for (;;) {
        // The earliest due timer fires next; timers may be created or deleted as they fire.
        ManualTimer *next = nullptr;
        for (ManualTimer *timer : m_timers) {
            // On equal due times the strict comparison keeps the timer that was created first.
            if (timer->m_active && timer->m_dueMs <= target && (!next || timer->m_dueMs < next->m_dueMs))
                next = timer;
        }
        if (!next)
            break;
        m_nowMs = std::max(m_nowMs, next->m_dueMs);
        // The state is settled before the signal, since a slot may restart or delete the timer. A
        // repeating 100 ms timer advanced by 250 fires at 100 and 200 and is next due at 300. An
        // interval of 0 counts as 1 here, or the loop would not end.
        if (next->m_repeating)
            next->m_dueMs = m_nowMs + std::max<qint64>(next->m_interval, 1);
        else
            next->m_active = false;
        QPointer<Timer> guard(next);
        Q_EMIT next->timeout();
        // Let coroutines resumed by the timeout run before the next timer fires.
        QCoreApplication::processEvents();
        Q_UNUSED(guard);
    }
    m_nowMs = target;
}

int ManualClock::activeTimerCount() const
{
    return int(std::count_if(m_timers.begin(), m_timers.end(),
                             [](const ManualTimer *timer) { return timer->m_active; }));
}

} // namespace solvane::platform
