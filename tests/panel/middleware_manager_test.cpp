// Middleware entry points: measurement against fake-panel listeners, ranking,
// failures, timers, address sources and the stored list.
#include "middleware_test_env.h"
#include "support/query_test_env.h"

#include "panel/airport_service.h"
#include "panel/middleware_manager.h"
#include "security/secure_keys.h"
#include "security/secure_storage.h"

#include <gtest/gtest.h>

namespace solvane::test {
namespace {

using namespace std::chrono_literals;
using panel::MiddlewareEntryPoints;
using panel::MiddlewareManager;
using panel::MiddlewareNode;

const QString kHealthPath = QStringLiteral("/api/v2/health");

MiddlewareNode nodeOf(const MiddlewareManager &manager, const QString &url)
{
    return nodeWith(manager.middlewareNodesSnapshot(), &MiddlewareNode::url, url);
}

QStringList urlsOf(const MiddlewareManager &manager)
{
    QStringList urls;
    for (const MiddlewareNode &node : manager.middlewareNodesSnapshot())
        urls << node.url;
    return urls;
}

class MiddlewareManagerTest : public MiddlewareEnvironment {
protected:
    std::unique_ptr<MiddlewareManager> makeManager(const QString &fallbacks = QString())
    {
        return std::make_unique<MiddlewareManager>(MiddlewareEntryPoints{node(0), fallbacks});
    }

    // The count-th health check has been answered and only the two periodic
    // timers are left (a check in flight holds a timer for its limit).
    bool waitForMeasurement(int count)
    {
        return waitUntil([&] { return requestCount(kHealthPath) == count && clock->activeTimerCount() == 2; });
    }
};

TEST_F(MiddlewareManagerTest, FastestHealthyNodeIsCurrentAndReportedFailuresMoveItAtOnce)
{
    auto manager = makeManager();
    manager->addDefaultNode();
    manager->addMiddlewareNode(node(1));
    manager->addMiddlewareNode(node(2) + "/");
    setHealth(0, "slow", 2.0);
    setHealth(1, "unavailable");

    // Node 0 answers only after the clock moved 400 ms; nodes 1 and 2 answer at once.
    BackgroundTask measuring(manager->checkAllNodeLatencies());
    ASSERT_TRUE(waitUntil([&] { return nodeOf(*manager, node(1)).lastCheck && nodeOf(*manager, node(2)).lastCheck; }));
    ASSERT_FALSE(nodeOf(*manager, node(0)).lastCheck);
    advance(400ms);
    ASSERT_TRUE(measuring.wait());

    EXPECT_EQ(nodeOf(*manager, node(0)).latency, 400);
    EXPECT_EQ(nodeOf(*manager, node(2)).latency, 1);
    const MiddlewareNode failed = nodeOf(*manager, node(1));
    EXPECT_TRUE(failed.healthy);
    EXPECT_EQ(failed.failCount, 1);
    EXPECT_EQ(failed.latency, -1);
    EXPECT_EQ(manager->currentMiddlewareUrl(), node(2));

    // Query failures of the current node count with the health checks; the
    // third makes it unhealthy and the next fastest takes over at once.
    manager->markNodeFailure(node(2));
    manager->markNodeFailure(node(2));
    EXPECT_EQ(manager->currentMiddlewareUrl(), node(2));
    manager->markNodeFailure(node(2));
    EXPECT_EQ(manager->currentMiddlewareUrl(), node(0));
    EXPECT_EQ(manager->unhealthyNodeUrls(), QStringList{node(2)});
    EXPECT_EQ(manager->healthyNodeUrls(), (QStringList{node(0), node(1)}));

    // A successful query heals the node but brings no latency with it.
    manager->markNodeSuccess(node(2));
    EXPECT_TRUE(nodeOf(*manager, node(2)).healthy);
    EXPECT_EQ(nodeOf(*manager, node(2)).latency, -1);
    manager->markNodeFailure(QStringLiteral("https://unknown.example"));
    EXPECT_EQ(manager->currentMiddlewareUrl(), node(0));
}

TEST_F(MiddlewareManagerTest, ThirdFailedCheckMakesANodeUnhealthyAndOneAnswerHealsIt)
{
    auto manager = makeManager();
    manager->addDefaultNode();
    manager->addMiddlewareNode(node(1));
    setHealth(1, "unavailable");
    for (int failures = 1; failures <= 2; ++failures) {
        runTask(manager->checkAllNodeLatencies());
        EXPECT_TRUE(nodeOf(*manager, node(1)).healthy);
        EXPECT_EQ(nodeOf(*manager, node(1)).failCount, failures);
    }

    // The third check hangs: the 10 s limit of the clock ends it.
    setHealth(1, "hang", 30);
    const int before = requestCount(kHealthPath, 1);
    BackgroundTask hanging(manager->checkNodeLatency(node(1)));
    ASSERT_TRUE(waitUntil([&] { return requestCount(kHealthPath, 1) > before; }));
    advance(MiddlewareManager::kHealthCheckLimit - 1ms);
    EXPECT_FALSE(hanging.done());
    advance(1ms);
    ASSERT_TRUE(hanging.wait());
    EXPECT_FALSE(nodeOf(*manager, node(1)).healthy);
    EXPECT_EQ(nodeOf(*manager, node(1)).latency, -1);
    EXPECT_EQ(nodeOf(*manager, node(1)).failCount, 3);

    setHealth(1, "healthy");
    runTask(manager->checkAllNodeLatencies());
    EXPECT_TRUE(nodeOf(*manager, node(1)).healthy);
    EXPECT_EQ(nodeOf(*manager, node(1)).failCount, 0);
    EXPECT_GT(nodeOf(*manager, node(1)).latency, 0);
}

TEST_F(MiddlewareManagerTest, NoHealthyNodeLeavesTheFirstOneCurrent)
{
    auto manager = makeManager();
    EXPECT_EQ(manager->currentMiddlewareUrl(), node(0)); // no node yet: the default API base URL
    manager->addMiddlewareNode(node(2));
    manager->addDefaultNode();
    setHealth(0, "unavailable");
    setHealth(2, "unavailable");
    for (int check = 0; check < 3; ++check)
        runTask(manager->checkAllNodeLatencies());
    EXPECT_TRUE(manager->healthyNodeUrls().isEmpty());
    EXPECT_EQ(manager->currentMiddlewareUrl(), node(2));
}

TEST_F(MiddlewareManagerTest, FirstStartMeasuresTheDefaultNodeOnceThenOnItsTimers)
{
    for (const char *health : {"healthy", "unavailable"}) {
        SCOPED_TRACE(health);
        security::deleteSecure(security::secure_keys::kMiddlewareNodes);
        panel.clearRequests();
        actions.calls.clear();
        actions.answer = [&](const QString &, const util::Json &) { return util::Json{{"addresses", {util::toStd(node(1))}}}; };
        setHealth(0, health);

        auto manager = makeManager(QStringLiteral("https://fallback-a.example, ,https://fallback-b.example"));
        manager->initMiddleware();
        EXPECT_EQ(urlsOf(*manager), QStringList{node(0)});
        EXPECT_EQ(manager->currentMiddlewareUrl(), node(0));
        EXPECT_EQ(manager->defaultMiddlewareUrls(),
                  (QStringList{node(0), "https://fallback-a.example", "https://fallback-b.example"}));

        // The first measurement waits for the event loop, not for a period.
        EXPECT_EQ(requestCount(kHealthPath), 0);
        advance(0ms);
        ASSERT_TRUE(waitForMeasurement(1));
        EXPECT_EQ(manager->currentMiddlewareUrl(), node(0));
        EXPECT_EQ(panel.requests(kHealthPath)[0]["headers"]["x-airport-id"],
                  util::toStd(panel::airportService().airportId()));

        advance(299s);
        EXPECT_EQ(requestCount(kHealthPath), 1);
        // One period at a time: a jump over several would outrun the checks' own limit.
        for (int tick = 1; tick <= 11; ++tick) {
            advance(tick == 1 ? 1s : 300s);
            ASSERT_TRUE(waitForMeasurement(tick + 1));
        }
        advance(300s - 1ms);
        EXPECT_TRUE(actions.calls.empty());
        advance(1ms); // an hour after the start
        ASSERT_TRUE(waitUntil([&] { return actions.calls.size() == 1; }));
        ASSERT_TRUE(waitForMeasurement(13));
        EXPECT_EQ(actions.calls[0].first, "mw.addresses");
        EXPECT_EQ(actions.calls[0].second, (util::Json{{"airport_id", util::toStd(panel::airportService().airportId())}}));
        EXPECT_EQ(urlsOf(*manager), (QStringList{node(0), node(1)}));
        EXPECT_TRUE(security::readSecure(security::secure_keys::kMiddlewareNodes)->contains(node(1)));

        manager->initMiddleware(); // once per process
        EXPECT_EQ(clock->activeTimerCount(), 2);
    }
}

TEST_F(MiddlewareManagerTest, AddressListAcceptsOnlySafeUrlsAndIsNotSavedByItself)
{
    const QString listPath = QStringLiteral("/mw/list.json");
    security::writeSecure(security::secure_keys::kMiddlewareOssUrl, node(0) + listPath);
    panel.command({{"cmd", "set_address_list"},
                   {"path", util::toStd(listPath)},
                   {"data",
                    {{"addresses",
                      {"https://mw-a.example/", " https://mw-a.example ", "http://mw-b.example", "ftp://mw-c.example",
                       "https://user:secret@mw-d.example", util::toStd(node(2)), 42, "https://mw-e.example:8443//"}},
                     {"oss_url", util::toStd(node(1) + "/next.json")}}}});

    auto manager = makeManager();
    runTask(manager->fetchAddressesFromOss());
    EXPECT_EQ(urlsOf(*manager), (QStringList{"https://mw-a.example", node(2), "https://mw-e.example:8443"}));
    EXPECT_EQ(security::readSecure(security::secure_keys::kMiddlewareOssUrl), node(1) + "/next.json");
    EXPECT_FALSE(security::readSecure(security::secure_keys::kMiddlewareNodes));
    EXPECT_EQ(panel.requests(listPath)[0]["headers"]["accept"], "application/json");

    // An address source that is not https (nor loopback) is not taken either.
    manager->applyAddressResponse({{"oss_url", "http://mw-list.example/list.json"}});
    EXPECT_EQ(security::readSecure(security::secure_keys::kMiddlewareOssUrl), node(1) + "/next.json");

    // A bare list works too, and the list stops growing at the cap.
    util::Json many = util::Json::array();
    for (int i = 0; i < 70; ++i)
        many.push_back("https://mw" + std::to_string(i) + ".example");
    manager->applyAddressResponse(many);
    EXPECT_EQ(manager->middlewareNodesSnapshot().size(), MiddlewareManager::kMaxNodes);
    EXPECT_TRUE(urlsOf(*manager).contains("https://mw0.example"));
    EXPECT_FALSE(urlsOf(*manager).contains("https://mw69.example"));
}

TEST_F(MiddlewareManagerTest, StoredListLoadsUpToAnUnreadableEntryAndRoundTrips)
{
    const util::Json stored = util::Json::array({
        {{"url", "https://mw-a.example"}, {"latency", 120}, {"last_check", "2024-05-01T10:20:30.456"},
         {"is_healthy", true}, {"fail_count", 1}},
        {{"url", "https://mw-a.example/"}, {"latency", 5}},
        {{"url", "http://mw-plain.example"}},
        {{"url", "https://mw-b.example"}, {"last_check", "yesterday"}, {"is_healthy", false}},
        {{"url", 5}},
        {{"url", "https://mw-c.example"}},
    });
    security::writeSecure(security::secure_keys::kMiddlewareNodes, util::dumpJson(stored));

    auto manager = makeManager();
    manager->initMiddleware();
    EXPECT_EQ(urlsOf(*manager), (QStringList{"https://mw-a.example", "https://mw-b.example", node(0)}));
    const MiddlewareNode first = nodeOf(*manager, "https://mw-a.example");
    EXPECT_EQ(first.latency, 120);
    EXPECT_EQ(first.failCount, 1);
    ASSERT_TRUE(first.lastCheck);
    EXPECT_EQ(first.lastCheck->toString(Qt::ISODateWithMs), "2024-05-01T10:20:30.456");
    EXPECT_FALSE(nodeOf(*manager, "https://mw-b.example").lastCheck);
    EXPECT_FALSE(nodeOf(*manager, "https://mw-b.example").healthy);

    manager->saveMiddlewareNodes();
    restartProcess();
    auto restarted = makeManager();
    restarted->loadMiddlewareNodes();
    EXPECT_EQ(restarted->middlewareNodesSnapshot(), manager->middlewareNodesSnapshot());
}

// The address action through the real query client and the fake panel.
class MiddlewareAddressActionTest : public PanelEnvironment {};

TEST_F(MiddlewareAddressActionTest, AddressActionAddsNodesAndSavesThem)
{
    panel.command({{"cmd", "set_mw_addresses"}, {"data", {{"addresses", {"https://mw-z.example/", "http://mw-y.example"}}}}});
    MiddlewareManager manager(MiddlewareEntryPoints{node(0), QString()});
    manager.addDefaultNode();
    runTask(manager.fetchAddressesFromMiddleware());

    EXPECT_EQ(urlsOf(manager), (QStringList{node(0), "https://mw-z.example"}));
    const util::Json queries = panel.requests(QStringLiteral("/api/v2/query"));
    ASSERT_FALSE(queries.empty());
    EXPECT_EQ(queries.back()["action"], "mw.addresses");
    EXPECT_EQ(queries.back()["envelope"]["p"]["airport_id"], util::toStd(panel::airportService().airportId()));
    const auto saved = util::parseJson(security::readSecure(security::secure_keys::kMiddlewareNodes).value_or(QString()));
    ASSERT_TRUE(saved && saved->is_array());
    EXPECT_EQ(saved->size(), 2u);
}

} // namespace
} // namespace solvane::test
