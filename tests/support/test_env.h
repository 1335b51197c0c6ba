#pragma once

#include "platform/clock.h"
#include "platform/preferences_store.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace solvane::test {

// Runs a coroutine to completion on the event loop and gives its result.
template<typename T>
T runTask(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}
inline void runTask(QCoro::Task<> &&task) { QCoro::waitFor(std::move(task)); }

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
