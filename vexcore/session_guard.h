#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/execution.hpp>
#include <asio/io_context.hpp>
#include <asio/prefer.hpp>
#include <asio/query.hpp>
#include <asio/require.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace vexcore {

class CoreLog;

// What one connection does when a handler of its own throws: it logs the
// failure once and ends that connection only (the ending is replaced as the
// connection moves from its request to relaying).
class SessionGuard {
public:
    explicit SessionGuard(CoreLog &log);

    void setEnding(std::function<void()> ending) { m_ending = std::move(ending); }
    // Named in the log line; a destination, never a credential.
    void setDestination(std::string destination) { m_destination = std::move(destination); }

    void fail(std::exception_ptr error) noexcept;

private:
    CoreLog &m_log;
    std::function<void()> m_ending;
    std::string m_destination;
    bool m_failed = false;
};

// An executor that runs every handler of one connection through its guard:
// whatever a handler throws ends that connection, never the I/O thread.
// Every I/O object of the connection (its client, its upstream, their timers
// and lookups) is made with it, so no handler of the connection runs outside.
template<typename Inner>
class GuardedExecutor {
public:
    GuardedExecutor(Inner inner, std::shared_ptr<SessionGuard> guard)
        : m_inner(std::move(inner))
        , m_guard(std::move(guard))
    {
    }

    template<typename Property>
    auto query(const Property &property) const noexcept
        -> decltype(asio::query(std::declval<const Inner &>(), property))
    {
        return asio::query(m_inner, property);
    }

    template<typename Property>
    auto require(const Property &property) const
        -> GuardedExecutor<std::decay_t<decltype(asio::require(std::declval<const Inner &>(), property))>>
    {
        return {asio::require(m_inner, property), m_guard};
    }

    template<typename Property>
    auto prefer(const Property &property) const
        -> GuardedExecutor<std::decay_t<decltype(asio::prefer(std::declval<const Inner &>(), property))>>
    {
        return {asio::prefer(m_inner, property), m_guard};
    }

    template<typename Function>
    void execute(Function &&function) const
    {
        asio::execution::execute(m_inner, [function = std::forward<Function>(function), guard = m_guard]() mutable {
            try {
                std::move(function)();
            } catch (...) {
                guard->fail(std::current_exception());
            }
        });
    }

    friend bool operator==(const GuardedExecutor &a, const GuardedExecutor &b) noexcept
    {
        return a.m_inner == b.m_inner && a.m_guard == b.m_guard;
    }
    friend bool operator!=(const GuardedExecutor &a, const GuardedExecutor &b) noexcept { return !(a == b); }

private:
    Inner m_inner;
    std::shared_ptr<SessionGuard> m_guard;
};

inline asio::any_io_executor guardedExecutor(asio::io_context &io, std::shared_ptr<SessionGuard> guard)
{
    return GuardedExecutor<asio::io_context::executor_type>(io.get_executor(), std::move(guard));
}

} // namespace vexcore
