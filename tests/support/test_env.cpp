/*
 * Pumps the Qt event loop from synchronous tests, gathers log lines under a lock, and gives each
 * test its own data root and preferences store.
 */
#include "support/test_env.h"

#include "platform/paths.h"
#include "util/logger.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <mutex>

namespace solvane::test {

// done refers to a local of runTask, which the capture coroutine sets once the task has ended or
// thrown. No time limit applies here, unlike in waitUntil.
void detail::spinUntil(const bool &done)
{
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

bool waitUntil(const std::function<bool()> &pred, std::chrono::milliseconds limit)
{
    QElapsedTimer timer;
    timer.start();
    // pred is tried before any event runs, so a condition already met returns at once.
    while (!pred()) {
        if (timer.elapsed() > limit.count())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

namespace {
std::mutex &captureMutex()
{
    static std::mutex mutex;
    return mutex;
}
} // namespace

LogCapture::LogCapture()
    : m_lines(std::make_shared<QStringList>())
{
    // The sink holds its own share of the list, so a call still running in another thread as the
    // capture goes away writes to live memory.
    auto lines = m_lines;
    util::Logger::setSink([lines](const QString &line) {
        std::lock_guard lock(captureMutex());
        lines->append(line);
    });
}

LogCapture::~LogCapture() { util::Logger::setSink({}); }

QStringList LogCapture::lines() const
{
    std::lock_guard lock(captureMutex());
    return *m_lines;
}

bool LogCapture::contains(const QString &fragment) const
{
    const QStringList all = lines();
    return std::any_of(all.begin(), all.end(), [&](const QString &line) { return line.contains(fragment); });
}

void IsolatedEnvironment::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    // The root is set first so that preferencesFile() names a file in the temporary directory.
    platform::Paths::overrideRoot(m_dir.path());
    platform::PreferencesStore::setInstance(platform::PreferencesStore::open(platform::Paths::preferencesFile()));
}

void IsolatedEnvironment::TearDown()
{
    platform::PreferencesStore::setInstance(nullptr);
    platform::Paths::overrideRoot(QString());
}

QString fixturePath(const QString &name)
{
    return QStringLiteral(SOLVANE_FIXTURES_DIR) + QLatin1Char('/') + name;
}

} // namespace solvane::test
