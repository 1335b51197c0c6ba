#include "middleware_test_env.h"

#include "net/resilient_http_client.h"
#include "panel/airport_service.h"
#include "panel/panel_data_cache.h"

#include <QDateTime>

namespace solvane::test {
namespace {

// One transport for every test of the program: a health check or bootstrap
// that a test left behind after its time limit runs on inside it, and must find
// it alive when it ends.
net::ResilientHttpClient &sharedTransport()
{
    static net::ResilientHttpClient *transport = [] {
        net::HttpTransportSettings settings;
        settings.requestTimeout = std::chrono::seconds(5);
        settings.connectTimeout = std::chrono::seconds(5);
        settings.tlsHandshakeTimeout = std::chrono::seconds(5);
        settings.rawExchangeDeadline = std::chrono::seconds(5);
        return new net::ResilientHttpClient(settings);
    }();
    return *transport;
}

} // namespace

QCoro::Task<util::Json> RecordingActionClient::callAction(QString action, util::Json params)
{
    calls.emplace_back(action, params);
    co_return answer ? answer(action, params) : util::Json::object();
}

void MiddlewareEnvironment::SetUp()
{
    SecureEnvironment::SetUp();
    clock = std::make_unique<platform::ManualClock>(QDateTime::currentMSecsSinceEpoch());
    platform::Clock::setInstance(clock.get());
    restartProcess();
    ASSERT_TRUE(panel.start()) << panel.error().toStdString();
    net::ResilientHttpClient::setInstance(&sharedTransport());
    endpoints.defaultApi = node(0);
    panel::MiddlewareEndpoints::setInstance(&endpoints);
    panel::ActionClient::setInstance(&actions);
}

void MiddlewareEnvironment::TearDown()
{
    panel::ActionClient::setInstance(nullptr);
    panel::MiddlewareEndpoints::setInstance(nullptr);
    net::ResilientHttpClient::setInstance(nullptr);
    restartProcess();
    platform::Clock::setInstance(nullptr);
    panel.stop();
    SecureEnvironment::TearDown();
}

void MiddlewareEnvironment::restartProcess()
{
    SecureEnvironment::restart();
    panel::AirportService::resetInstance();
    panel::PanelDataCache::resetInstance();
}

void MiddlewareEnvironment::setHealth(int nodeIndex, const char *state, double seconds)
{
    panel.command({{"cmd", "set_health"}, {"node", nodeIndex}, {"state", state}, {"seconds", seconds}});
}

int MiddlewareEnvironment::requestCount(const QString &path, int nodeIndex)
{
    int count = 0;
    for (const util::Json &request : panel.requests(path)) {
        if (nodeIndex < 0 || request.value("node", -1) == nodeIndex)
            ++count;
    }
    return count;
}

} // namespace solvane::test

namespace solvane::test {

BackgroundTask::BackgroundTask(QCoro::Task<> task)
    : m_watcher(watch(std::move(task), m_done))
{
}

QCoro::Task<> BackgroundTask::watch(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
    *done = true;
}

bool BackgroundTask::wait(std::chrono::milliseconds limit) const
{
    const std::shared_ptr<bool> done = m_done;
    return waitUntil([done] { return *done; }, limit);
}

} // namespace solvane::test
