#pragma once

#include "platform/clock.h"
#include "platform/preferences_store.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <memory>

namespace solvane::test {

namespace detail {
// Drives the event loop until done is set.
void spinUntil(const bool &done);

template<typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T> &result, std::exception_ptr &error, bool &done)
{
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
}

inline QCoro::Task<> capture(QCoro::Task<> task, std::exception_ptr &error, bool &done)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
}
} // namespace detail

// Runs a coroutine to completion on the event loop and gives its result; an
// exception it throws is rethrown here.
template<typename T>
T runTask(QCoro::Task<T> &&task)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = detail::capture(std::move(task), result, error, done);
    detail::spinUntil(done);
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void runTask(QCoro::Task<> &&task)
{
    std::exception_ptr error;
    bool done = false;
    auto runner = detail::capture(std::move(task), error, done);
    detail::spinUntil(done);
    if (error)
        std::rethrow_exception(error);
}

// Spins the event loop until pred is true or the limit passes; answers pred().
bool waitUntil(const std::function<bool()> &pred, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Collects the log lines written while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    bool contains(const QString &fragment) const;

private:
    std::shared_ptr<QStringList> m_lines;
};

// A fresh data root (preferences, application support, documents) per test,
// with a file-backed preferences store installed as the process-wide one.
class IsolatedEnvironment : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString root() const { return m_dir.path(); }
    platform::PreferencesStore &preferences() { return platform::PreferencesStore::instance(); }

private:
    QTemporaryDir m_dir;
};

// Path to a file of tests/fixtures.
QString fixturePath(const QString &name);

} // namespace solvane::test
