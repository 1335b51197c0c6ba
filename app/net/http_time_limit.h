#pragma once

#include "platform/clock.h"

#include <QFuture>
#include <QObject>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace solvane::net {

// Fires once when a limited wait is settled, by the work or by the limit.
class WaitSettledSignal : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void settled();
};

namespace detail {

template<typename T>
struct LimitedWaitState {
    std::optional<T> value;
    std::exception_ptr error;
    bool finished = false;
    WaitSettledSignal signal;
};

template<typename T>
QCoro::Task<> completeLimitedWait(QCoro::Task<T> task, std::shared_ptr<LimitedWaitState<T>> state)
{
    try {
        state->value.emplace(co_await task);
    } catch (...) {
        state->error = std::current_exception();
    }
    state->finished = true;
    Q_EMIT state->signal.settled();
}

template<typename T>
QCoro::Task<T> futureAsTask(QFuture<T> future)
{
    co_return co_await future;
}

} // namespace detail

// Waits for the task at most `limit` (a timer of the application clock) and
// gives its result, or none when the limit passed first. The task is not
// cancelled: it runs on and its late result is dropped. A failure of the task
// within the limit is rethrown.
template<typename T>
QCoro::Task<std::optional<T>> awaitWithin(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    auto state = std::make_shared<detail::LimitedWaitState<T>>();
    detail::completeLimitedWait(std::move(task), state);
    if (!state->finished) {
        std::unique_ptr<platform::Timer> timer = platform::Clock::instance().createTimer();
        QObject::connect(timer.get(), &platform::Timer::timeout, &state->signal, &WaitSettledSignal::settled);
        timer->start(limit, false);
        co_await qCoro(&state->signal, &WaitSettledSignal::settled);
    }
    if (!state->finished)
        co_return std::nullopt;
    if (state->error)
        std::rethrow_exception(state->error);
    co_return std::move(state->value);
}

// The same for work running in a worker thread.
template<typename T>
QCoro::Task<std::optional<T>> awaitWithin(QFuture<T> future, std::chrono::milliseconds limit)
{
    return awaitWithin(detail::futureAsTask(std::move(future)), limit);
}

} // namespace solvane::net
