#pragma once

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace solvane::util {

// Waits for an already started task and keeps its result or its failure, so
// that several tasks started together are all waited for before the first
// failure is raised.
template<typename T>
QCoro::Task<> settle(QCoro::Task<T> task, std::optional<T> &result, std::exception_ptr &firstFailure)
{
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        if (!firstFailure)
            firstFailure = std::current_exception();
    }
}

inline QCoro::Task<> settle(QCoro::Task<> task, std::exception_ptr &firstFailure)
{
    try {
        co_await std::move(task);
    } catch (...) {
        if (!firstFailure)
            firstFailure = std::current_exception();
    }
}

} // namespace solvane::util
