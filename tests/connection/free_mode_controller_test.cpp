// The free mode's connection control and subscription actions end to end.

#include "connection/free_mode_fixture.h"
#include "support/node_servers.h"

#include "settings/settings_service.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace solvane::connection {
namespace {

using engine::RouteMode;
using Kind = FreeModeNoticeKind;

// Records keep megabytes of 1048576 bytes.
constexpr double kFreeModeBytesPerMiB = 1048576.0;

settings::SettingsService &settings() { return settings::SettingsService::instance(); }

// Adds connecting and fetching to the base fixture. The tests drive the controller and the
// subscription actions, then compare what each layer ends up with: the core's state, the system
// proxy services in fake, the notices shown and the sessions in the settings.
class FreeModeControllerTest : public test::FreeModeTest {
protected:
    // Selecting comes first, since toggling without a selected node only raises a warning. A
    // failed ASSERT returns from this helper alone, and its message carries the notices gathered
    // so far.
    void connectTo(const engine::ProxyNode &node)
    {
        controller->selectNode(node);
        run(controller->toggleConnection());
        ASSERT_TRUE(controller->isConnected()) << noticeTexts().join(u'\n').toStdString();
    }

    // Sends the request through the core's SOCKS port instead of straight to web, so its bytes and
    // destination count towards the running session.
    std::string fetchThroughCore(const test::LoopbackHttpServer &web, const std::string &path)
    {
        return test::httpGetViaSocks(static_cast<std::uint16_t>(core->socksPort()), "127.0.0.1", web.port(), path);
    }
};

TEST_F(FreeModeControllerTest, AddTestConnectFetchDisconnectRecordsTheSessionWithItsDestinations)
{
    test::LoopbackHttpServer web;
    // The node's address: a real Trojan server, through which the latency test reaches web.
    const auto farEnd = test::NodeServer::trojan(QStringLiteral("password"));
    ASSERT_TRUE(farEnd->running());
    // Has to precede the latency test, which is sent to web through the node.
    test::setCoreTestSettings(web.port());
    // No name is passed, so the subscription takes the host of its address, 127.0.0.1.
    addSubscription(QStringLiteral("/sub"), trojanLink(QStringLiteral("Loop Node"), farEnd->port()));
    ASSERT_EQ(service().userSubscriptions().size(), 1);
    EXPECT_EQ(service().userSubscriptions().first().name, "127.0.0.1");
    EXPECT_EQ(notices, (QList<Notice>{{Kind::success, QStringLiteral("Success · 1 nodes")}}));
    ASSERT_TRUE(controller->selectedNode());
    EXPECT_EQ(controller->selectedNode()->name, "Loop Node");

    // The latency lands in the service's kept node and repaints that row alone.
    QSignalSpy repainted(controller.get(), &FreeModeController::nodeLatencyChanged);
    test::runTask(subscriptions->testLatency());
    const engine::ProxyNode tested = service().allSubscriptionNodes().first();
    ASSERT_TRUE(tested.latencyMs.has_value());
    EXPECT_GE(*tested.latencyMs, 0);
    // One node was tested, so one signal is due; its first argument is the id of the subscription
    // that owns the node.
    ASSERT_EQ(repainted.size(), 1);
    EXPECT_EQ(repainted.first().at(0).toString(), service().userSubscriptions().first().id);
    EXPECT_EQ(notices.last(), (Notice{Kind::success, QStringLiteral("Latency test completed")}));

    connectTo(*controller->selectedNode());
    // While connected, the one network service points at the core's own port, which is how system
    // traffic gets into it.
    ASSERT_EQ(fake.services().size(), 1u);
    EXPECT_EQ(fake.services()[0].port, core->socksPort());
    const std::string page = fetchThroughCore(web, "/free-mode-page");
    EXPECT_NE(page.find("200 OK"), std::string::npos);
    run(controller->toggleConnection());

    EXPECT_FALSE(controller->isConnected());
    EXPECT_FALSE(core->isConnected());
    // Disconnecting puts back the user's own proxy setup, not merely an empty one.
    EXPECT_EQ(fake.services(), std::vector<Service>{userWifi});
    const QList<settings::SessionRecord> history = settings().sessionHistory();
    ASSERT_EQ(history.size(), 1);
    const settings::SessionRecord &record = history.first();
    EXPECT_EQ(record.node, "Loop Node");
    EXPECT_EQ(record.server, "127.0.0.1");
    EXPECT_EQ(record.port, farEnd->port());
    EXPECT_EQ(record.protocol, "trojan");
    EXPECT_EQ(record.network, tested.network);
    // The bytes of the fetch, though the poll never ticked between it and the disconnect.
    const std::string request = test::plainGet("/free-mode-page", "127.0.0.1:" + std::to_string(web.port()));
    EXPECT_DOUBLE_EQ(record.uploadMb * kFreeModeBytesPerMiB, double(request.size()));
    EXPECT_DOUBLE_EQ(record.downloadMb * kFreeModeBytesPerMiB, double(page.size()));
    ASSERT_TRUE(record.accessLog().has_value());
    const std::string destination = "127.0.0.1:" + std::to_string(web.port());
    // The log is searched, not read at a fixed position, as the order and number of its entries
    // are not part of this test. An entry without dest counts as an empty string and cannot match.
    bool found = false;
    for (const util::Json &entry : *record.accessLog())
        found = found || entry.value("dest", std::string()).find(destination) != std::string::npos;
    EXPECT_TRUE(found) << record.accessLog()->dump();
}

TEST_F(FreeModeControllerTest, StartsInRuleModeAndWarnsWhenNothingIsSelected)
{
    // Stores another mode first, so the check on a fresh controller shows that the stored value is
    // not taken over when it is built.
    run(settings().setRouteMode(QStringLiteral("global")));
    FreeModeController fresh(*coreService, service(), settings());
    EXPECT_EQ(fresh.routeMode(), RouteMode::rule);

    run(controller->toggleConnection());
    EXPECT_EQ(notices, (QList<Notice>{{Kind::warning, QStringLiteral("Please select a route first")}}));
    EXPECT_FALSE(controller->isBusy());
    EXPECT_FALSE(bindings.isCoreRunning());
    // The warning comes before any system command, so the user's proxy settings stay untouched.
    EXPECT_TRUE(fake.calls(QStringLiteral("networksetup")).empty());
}

TEST_F(FreeModeControllerTest, ARefusedStartShowsTheCoresErrorAndStaysDisconnected)
{
    // Looks up a test function exported by the core and makes its next start fail with 3. The same
    // number returns in the notice as code: 3.
    test::coreHooks().symbol<void (*)(std::int32_t)>("vex_test_fail_next_begin")(3);
    controller->selectNode(trojanNode(QStringLiteral("Tokyo")));
    run(controller->toggleConnection());
    EXPECT_FALSE(controller->isConnected());
    EXPECT_FALSE(controller->isBusy());
    // The prefix is in the app's language while the core's own message is passed on unchanged
    // after it.
    EXPECT_EQ(notices, (QList<Notice>{{Kind::error, QStringLiteral("Operation failed: 核心引擎启动失败 (code: 3)")}}));
    // A start that fails never became a session, so nothing is recorded.
    EXPECT_TRUE(settings().sessionHistory().isEmpty());
}

TEST_F(FreeModeControllerTest, ASwitchWhileConnectedRecordsTheOldSessionUnderItsOwnNode)
{
    // The two nodes differ in name, address, port and network. A record built from the new node
    // after the switch would therefore show in each field checked below.
    const engine::ProxyNode tokyo = trojanNode(QStringLiteral("Tokyo"), QStringLiteral("192.0.2.10"), 443);
    engine::ProxyNode osaka = trojanNode(QStringLiteral("Osaka"), QStringLiteral("192.0.2.20"), 8443);
    osaka.network = QStringLiteral("ws");
    connectTo(tokyo);
    // Gives the first session a length of at least 2 seconds before it ends.
    advance(2s);

    controller->selectNode(osaka);
    // Choosing another node while connected starts the switch by itself, and the controller is
    // busy as soon as selectNode returns.
    ASSERT_TRUE(controller->isBusy());
    ASSERT_TRUE(runUntil([&] { return !controller->isBusy(); }));

    EXPECT_TRUE(controller->isConnected());
    EXPECT_EQ(core->currentNode()->name, "Osaka");
    const QList<settings::SessionRecord> history = settings().sessionHistory();
    // Only the Tokyo session has ended; Osaka's is still running and gets its record later.
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.first().node, "Tokyo");
    EXPECT_EQ(history.first().server, "192.0.2.10");
    EXPECT_EQ(history.first().port, 443);
    EXPECT_EQ(history.first().network, std::nullopt);
    EXPECT_GE(history.first().durationSeconds, 2);
    EXPECT_EQ(settings().lastUsedNode(), "Osaka");
}

TEST_F(FreeModeControllerTest, ACoreThatDiesAndCannotRestartEndsTheSessionWithoutAccessLog)
{
    test::LoopbackHttpServer web;
    controller->init(); // follows the core's state from here on
    connectTo(trojanNode(QStringLiteral("Tokyo")));
    // A page is fetched first, so the missing access log at the end cannot be put down to a
    // session without traffic.
    ASSERT_FALSE(fetchThroughCore(web, "/before-the-halt").empty());
    ASSERT_TRUE(controller->isStatsPollRunning());

    test::coreHooks().halt();
    // Armed only after the connection is up, because the hook hits the next start: here that is
    // the restart after the halt, not connectTo.
    test::coreHooks().symbol<void (*)(std::int32_t)>("vex_test_fail_next_begin")(3);
    ASSERT_TRUE(runUntil([&] { return !controller->isConnected(); }));
    // The session is stored after the controller has already turned disconnected, so it needs a
    // wait of its own.
    ASSERT_TRUE(runUntil([&] { return !settings().sessionHistory().isEmpty(); }));

    EXPECT_FALSE(controller->isStatsPollRunning());
    const settings::SessionRecord record = settings().sessionHistory().first();
    EXPECT_EQ(record.node, "Tokyo");
    EXPECT_FALSE(record.accessLog().has_value());
}

TEST_F(FreeModeControllerTest, LeavingTheScreenWhileConnectedLeavesTheCoreUp)
{
    connectTo(trojanNode(QStringLiteral("Tokyo")));
    // Destroys the controller without a disconnect, as leaving the screen does. The second that
    // follows gives any delayed teardown time to show itself.
    controller.reset();
    advance(1s);
    EXPECT_TRUE(core->isConnected());
    EXPECT_EQ(fake.services()[0].port, core->socksPort());
    // The session goes on without the controller, so it has no end to record yet.
    EXPECT_TRUE(settings().sessionHistory().isEmpty());
}

TEST_F(FreeModeControllerTest, StartLoadsStoredSubscriptionsAndSelectsTheFirstNode)
{
    // The ports are mere placeholders: this test loads and selects nodes but never connects to
    // them.
    addSubscription(QStringLiteral("/a"), trojanLink(QStringLiteral("First"), 1) + "\n" + trojanLink(QStringLiteral("Second"), 2));
    test::LogCapture log;
    FreeModeController restarted(*coreService, service(), settings());
    restarted.init();
    // Loading runs on after init returns, and the first node is selected once the reply has been
    // read.
    ASSERT_TRUE(test::waitUntil([&] { return restarted.selectedNode().has_value(); }));
    EXPECT_EQ(restarted.selectedNode()->name, "First");
    EXPECT_FALSE(restarted.isLoadingSubscriptions());
    // One request came from adding the subscription, the other from the new controller, which
    // fetches the address again.
    EXPECT_EQ(subscriptionServer.requestCount(QStringLiteral("/a")), 2);
}

TEST_F(FreeModeControllerTest, SubscriptionsThatGiveNoNodeOrCannotBeReadAreNotKept)
{
    struct Case {
        const char *label;
        test::SubscriptionServer::Reply reply;
        Notice notice;
    };
    // A reply that reads well but holds no node is a warning; a failed request is an error. The
    // second text is only a prefix, since the server's port differs from run to run.
    const Case cases[] = {
        {"a body without nodes", {200, "no links here"}, {Kind::warning, QStringLiteral("No servers available")}},
        {"an error page", {500, "oops"}, {Kind::error, QStringLiteral("Operation failed: HTTP 500 (GET http://127.0.0.1:")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        notices.clear();
        subscriptionServer.setReply(QStringLiteral("/bad"), c.reply);
        test::runTask(subscriptions->addUserSubscription(subscriptionServer.url(QStringLiteral("/bad")), QString()));
        EXPECT_TRUE(service().userSubscriptions().isEmpty());
        EXPECT_TRUE(service().allSubscriptionNodes().isEmpty());
        EXPECT_FALSE(controller->isLoadingSubscriptions());
        // Exactly one notice per attempt, so a failure is not reported twice or followed by a
        // success.
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(notices.first().first, c.notice.first);
        EXPECT_TRUE(notices.first().second.startsWith(c.notice.second)) << notices.first().second.toStdString();
    }
}

TEST_F(FreeModeControllerTest, TwoAddsInOneMillisecondStayTwoSubscriptions)
{
    subscriptionServer.setReply(QStringLiteral("/one"), {200, trojanLink(QStringLiteral("One"), 1)});
    // Both adds are created before either is run to its end, with the same address, so only the
    // ids can keep them apart.
    auto first = subscriptions->addUserSubscription(subscriptionServer.url(QStringLiteral("/one")), QStringLiteral("A"));
    auto second = subscriptions->addUserSubscription(subscriptionServer.url(QStringLiteral("/one")), QStringLiteral("B"));
    test::runTask(std::move(first));
    test::runTask(std::move(second));
    const QList<engine::UserSubscription> stored = service().userSubscriptions();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_NE(stored[0].id, stored[1].id);
    // The same link counts once per subscription: nodes are not merged across the two.
    EXPECT_EQ(service().allSubscriptionNodes().size(), 2);
}

TEST_F(FreeModeControllerTest, RenameToEmptyGivesTheHostAndDeleteLeavesTheConnectionAlone)
{
    addSubscription(QStringLiteral("/r"), trojanLink(QStringLiteral("Kept"), 1), QStringLiteral("Mine"));
    const QString id = service().userSubscriptions().first().id;
    // Blanks alone count as empty, so the name falls back to the host.
    subscriptions->renameSubscription(id, QStringLiteral("  "));
    EXPECT_EQ(service().userSubscriptions().first().name, "127.0.0.1");

    connectTo(*controller->selectedNode());
    // Deleted while its node is in use. The controller keeps its own selected node, so the
    // connection and the selection outlive the subscription they came from.
    subscriptions->deleteSubscription(id);
    EXPECT_TRUE(service().userSubscriptions().isEmpty());
    EXPECT_TRUE(core->isConnected());
    EXPECT_TRUE(controller->isConnected());
    EXPECT_EQ(controller->selectedNode()->name, "Kept");
}

TEST_F(FreeModeControllerTest, ALatencyTestThatCannotRunEndsInAnErrorToast)
{
    addSubscription(QStringLiteral("/l"), trojanLink(QStringLiteral("Node"), 1));
    // Drops the success notice from adding the subscription, so the count below covers the latency
    // test alone.
    notices.clear();
    // Without any library location the bindings have nothing to load, which makes the test fail
    // before it can measure a node.
    engine::RustFfiBindings missing{engine::CoreLibraryLocations{}};
    LatencyTest unavailable(missing);
    // A second set of actions on the same controller, so its notices still arrive in the fixture's
    // list while the broken bindings stay local.
    FreeModeSubscriptions actions(*controller, unavailable);
    test::LogCapture log;
    test::runTask(actions.testLatency());
    // The flag must fall on failure too, or the screen would go on showing a running test.
    EXPECT_FALSE(controller->isLatencyTesting());
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first().first, Kind::error);
    EXPECT_EQ(notices.first().second,
              "Operation failed: Latency test could not run: the core library could not be loaded");
    EXPECT_TRUE(log.contains("[Driftmoor] Latency test error: "));
}

} // namespace
} // namespace solvane::connection
