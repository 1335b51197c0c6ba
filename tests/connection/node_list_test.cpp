// The node list over the real subscription node service (nodes from a fake
// "user.sub" panel action), the stand-in core for latencies, loopback
// listeners for pings, and a fake of the connection controller.

#include "connection/latency_nodes.h"
#include "connection/node_list_controller.h"
#include "engine/core_library_locator.h"
#include "engine/rust_ffi_bindings.h"
#include "engine/subscription_node_service.h"
#include "l10n/app_locale.h"
#include "panel/encrypted_http_exception.h"
#include "panel/panel_data_cache.h"
#include "security/api_config.h"
#include "security/secure_storage.h"
#include "settings/settings_service.h"
#include "support/fake_user_sub_panel.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace solvane::connection {
namespace {

using engine::NodeList;
using engine::ProxyNode;
using engine::RouteMode;
using ui::ToastType;
using test::loopbackNode;

// The connection controller as the node list sees it.
class FakeConnector : public NodeConnector {
public:
    // Only records the request. It sets neither the connected flag nor the current node, so any
    // change of those that a test sees came from the node list controller.
    QCoro::Task<> connectNode(ProxyNode node) override
    {
        connects.push_back(std::move(node));
        co_return;
    }
    bool isConnected() const override { return connected; }
    const std::optional<ProxyNode> &currentNode() const override { return current; }
    void setCurrentNode(std::optional<ProxyNode> node) override { current = std::move(node); }
    RouteMode routeMode() const override { return mode; }
    void setRouteMode(RouteMode routeMode) override { mode = routeMode; }

    bool connected = false;
    std::optional<ProxyNode> current;
    RouteMode mode = RouteMode::rule;
    NodeList connects;
};

// "trojan://secret@127.0.0.1:<port>#<name>" lines.
QString shareLinks(const std::vector<std::pair<QString, int>> &nodes)
{
    // The lines keep the order of the pairs, which matters to tests that look at the first node of
    // the list.
    QStringList lines;
    for (const auto &[name, port] : nodes)
        lines << QStringLiteral("trojan://secret@127.0.0.1:%1#%2").arg(port).arg(name);
    return lines.join(QLatin1Char('\n'));
}

QStringList namesOf(const NodeList &nodes)
{
    QStringList names;
    for (const ProxyNode &node : nodes)
        names << node.name;
    return names;
}

// The clock, the panel and the connector are fakes, while the controller, the node service, the
// cache and the settings are the real ones. Tests steer the fakes and then read the controller,
// the cache or the collected toasts.
class NodeListControl : public test::IsolatedEnvironment {
protected:
    void SetUp() override
    {
        IsolatedEnvironment::SetUp();
        l10n::setAppLocale(QLocale(QLocale::English));
        // The clock and the panel client are installed before the services are reset, so services
        // created from here on find the fakes in place.
        platform::Clock::setInstance(&m_clock);
        panel::ActionClient::setInstance(&m_panel);
        restartServices();
        test::runTask(settings::SettingsService::instance().loadSettings());
        ASSERT_TRUE(m_bindings.initializeFrom(test::hooksLibraryPath()));
        m_controller = std::make_unique<NodeListController>(m_connector, m_latency);
        QObject::connect(m_controller.get(), &NodeListController::toastRequested,
                         [this](ToastType kind, const QString &text) { m_toasts.emplace_back(kind, text); });
    }

    void TearDown() override
    {
        // The controller goes first, while the services, the connector and the latency test it
        // works with still exist.
        m_controller.reset();
        restartServices();
        // The fakes are members of this fixture and die with it, so the global pointers are
        // cleared before that.
        panel::ActionClient::setInstance(nullptr);
        platform::Clock::setInstance(nullptr);
        IsolatedEnvironment::TearDown();
    }

    // These objects are shared by the whole process. Dropping them before and after each test
    // keeps cached nodes or settings of one test out of the next.
    static void restartServices()
    {
        engine::SubscriptionNodeService::resetInstance();
        panel::PanelDataCache::resetInstance();
        security::SecureStorage::resetInstance();
        security::ApiConfig::resetSharedState();
    }

    void answerNodes(const QString &raw)
    {
        // The lambda keeps its own copy of the text and gives the same answer to every request
        // until a test replaces it.
        m_panel.answer = [raw] { return util::Json{{"raw", raw.toStdString()}}; };
    }

    NodeListController &list() { return *m_controller; }

    // Starts at the real time and then moves only when a test advances it, so hours of cache age
    // cost no waiting.
    platform::ManualClock m_clock{QDateTime::currentMSecsSinceEpoch()};
    test::FakeUserSubPanel m_panel;
    engine::RustFfiBindings m_bindings{engine::CoreLibraryLocations{}};
    // Built on the bindings above, so it must be declared after them. The controller below in turn
    // uses this and the connector, and members are destroyed in reverse order.
    LatencyTest m_latency{m_bindings};
    FakeConnector m_connector;
    std::unique_ptr<NodeListController> m_controller;
    std::vector<std::pair<ToastType, QString>> m_toasts;
};

TEST_F(NodeListControl, BackgroundRefreshFindsTheCurrentNodeAgainByServerAndPortElseTakesTheFirst)
{
    struct Case {
        const char *label;
        std::vector<std::pair<QString, int>> fresh;
        QString current;
    };
    // The current node is Berlin on port 1002. In the first case that port comes back under
    // another name and is followed. In the last case the name comes back on port 1009, which does
    // not count as the same node, so the first of the new list is taken.
    const Case cases[] = {
        {"same server and port, new name", {{"Paris", 1003}, {"Berlin renamed", 1002}}, "Berlin renamed"},
        {"gone", {{"Paris", 1003}, {"Rome", 1004}}, "Paris"},
        {"same name, other port", {{"Paris", 1003}, {"Berlin", 1009}}, "Paris"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Emptying the cache and starting a new controller lets each case begin with nothing but
        // the nodes stored below.
        engine::SubscriptionNodeService::instance().clearNodeCache();
        m_controller = std::make_unique<NodeListController>(m_connector, m_latency);
        // Five-hour-old cached nodes: shown at once, refreshed in the background.
        const NodeList cached{loopbackNode("Austin", 1001), loopbackNode("Berlin", 1002)};
        panel::PanelDataCache::instance().storeCachedNodes(cached);
        // The nodes are stored first and the clock moved afterwards, which makes them five hours
        // old. In the other order they would be fresh.
        m_clock.advance(5h);
        answerNodes(shareLinks(c.fresh));
        m_panel.delay = 1s; // the refresh waits for the panel until the clock moves on
        // Set by hand, as the fake connector starts without a current node and the refresh needs
        // one to look for.
        m_connector.current = cached[1];
        test::LogCapture log;

        // Returns with the old names already in the list while the refresh is still held up by the
        // panel's delay.
        test::runTask(list().loadNodes());
        EXPECT_EQ(namesOf(*list().nodes()), QStringList({"Austin", "Berlin"}));
        ASSERT_TRUE(list().backgroundRefreshing());
        // Each poll moves the clock by 100 ms, so about ten polls carry it past the one-second
        // delay. With a clock that stood still the refresh would never end.
        ASSERT_TRUE(test::waitUntil([&] {
            m_clock.advance(100ms);
            return !list().backgroundRefreshing();
        }));

        ASSERT_EQ(list().nodes()->size(), 2);
        EXPECT_EQ(list().nodes()->first().name, c.fresh.front().first);
        ASSERT_TRUE(m_connector.current);
        EXPECT_EQ(m_connector.current->name, c.current);
        EXPECT_TRUE(log.contains("[RootShellNew] Background refresh started"));
        EXPECT_TRUE(log.contains("[RootShellNew] Background refresh completed: 2 nodes"));
    }
}

TEST_F(NodeListControl, ReloadReplacesTheListOnlyWithWhatThePanelAnswersAndToastsItsOutcome)
{
    // Nothing is cached yet, so this first load takes its nodes from the panel and fills the cache
    // that is checked further down.
    answerNodes(shareLinks({{"Austin", 1001}, {"Berlin", 1002}}));
    test::runTask(list().loadNodes());
    ASSERT_EQ(namesOf(*list().nodes()), QStringList({"Austin", "Berlin"}));
    m_connector.current = list().nodes()->at(1);

    // The panel cannot be reached: the list, the current node and the cached nodes stay.
    m_panel.answer = []() -> util::Json { throw panel::EncryptedHttpException(QStringLiteral("网络连接失败"), -1); };
    test::runTask(list().reloadNodes());
    // Exactly one toast so far, which also shows that the first load raised none.
    ASSERT_EQ(m_toasts.size(), 1u);
    EXPECT_EQ(m_toasts.back(), std::make_pair(ToastType::error, QStringLiteral("Error: Failed to fetch nodes: 网络连接失败")));
    EXPECT_EQ(namesOf(*list().nodes()), QStringList({"Austin", "Berlin"}));
    EXPECT_EQ(m_connector.current->name, "Berlin");
    // The controller's list and the stored cache are separate, so each is checked. A reload that
    // cleared the cache before asking would pass the list check and fail here.
    const std::optional<NodeList> cached = panel::PanelDataCache::instance().cachedNodes();
    ASSERT_TRUE(cached.has_value()) << "the node cache was emptied by a refresh that failed";
    EXPECT_EQ(namesOf(*cached), QStringList({"Austin", "Berlin"}));
    EXPECT_FALSE(list().loadingNodes());

    // The panel answers: its nodes replace the list and the cache; the current node stays.
    answerNodes(shareLinks({{"Cairo", 1003}}));
    test::runTask(list().reloadNodes());
    EXPECT_EQ(m_toasts.back(), std::make_pair(ToastType::success, QStringLiteral("Success")));
    EXPECT_EQ(namesOf(*list().nodes()), QStringList({"Cairo"}));
    EXPECT_EQ(namesOf(*panel::PanelDataCache::instance().cachedNodes()), QStringList({"Cairo"}));
    // Berlin is no longer in the list and still stays current. A reload by hand does not switch
    // nodes, unlike the background refresh, which falls back to the first one.
    EXPECT_EQ(m_connector.current->name, "Berlin");
}

TEST_F(NodeListControl, RouteModeChangeReconnectsOnlyARunningConnection)
{
    struct Case {
        const char *label;
        bool connected;
        int reconnects;
    };
    const Case cases[] = {{"disconnected", false, 0}, {"connected", true, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The assignment changes the fake in place, so the controller keeps working with the same
        // object and sees the new state.
        m_connector = FakeConnector();
        m_connector.connected = c.connected;
        m_connector.current = loopbackNode("Tokyo", 1001);
        // Puts the stored mode back in line with the new fake, whose mode also starts as rule. The
        // previous case may have left another value there.
        test::runTask(settings::SettingsService::instance().setRouteMode("rule"));

        test::runTask(list().changeRouteMode(RouteMode::global));
        EXPECT_EQ(m_connector.mode, RouteMode::global);
        EXPECT_EQ(preferences().getString(settings::SettingsService::kRouteModeKey), QString("global"));
        // An assertion and not an expectation, because the lines below read the first element.
        ASSERT_EQ(m_connector.connects.size(), c.reconnects);
        if (c.reconnects) {
            EXPECT_EQ(m_connector.connects.front().name, "Tokyo");
        }

        test::runTask(list().changeRouteMode(RouteMode::global)); // unchanged: nothing
        EXPECT_EQ(m_connector.connects.size(), c.reconnects);
        test::runTask(list().changeRouteMode(RouteMode::iosLite)); // stored as a rule mode
        EXPECT_EQ(preferences().getString(settings::SettingsService::kRouteModeKey), QString("rule"));
        // The change to global and the change to iosLite each reconnect once and the repeated
        // global does not, so a running connection ends with two. Without a connection the product
        // is 0.
        EXPECT_EQ(m_connector.connects.size(), 2 * c.reconnects);
    }
}

TEST_F(NodeListControl, LatencyTestShowsEachResultAndEndsInTheToastOfItsOutcome)
{
    test::LoopbackHttpServer listener;
    const NodeList nodes{loopbackNode("Open", test::liveNodePort(listener.port())), loopbackNode("Closed", test::unusedLoopbackPort()),
                         test::unbuildableNode("Broken", test::liveNodePort(listener.port()))};
    // These bindings are never given a library, so the latency test built on them cannot start.
    engine::RustFfiBindings unloadable{engine::CoreLibraryLocations{}};
    LatencyTest notReady(unloadable);
    struct Case {
        const char *label;
        LatencyTest *latency;
        std::optional<NodeList> nodes;
        std::pair<ToastType, QString> toast;
        std::vector<std::optional<int>> latencies; // -2: measured, any value of 0 or more
    };
    // Each row ends in a different kind of toast. When the core is not ready, the latencies stay
    // empty instead of turning into -1, because no node was tried.
    const Case cases[] = {
        {"measured", &m_latency, nodes, {ToastType::success, "Latency test completed"}, {-2, -1, -1}},
        {"no nodes", &m_latency, std::nullopt, {ToastType::warning, "No servers available"}, {}},
        {"core not ready", &notReady, nodes,
         {ToastType::error, "Error: Latency test could not run: the core library could not be loaded"},
         {std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        m_toasts.clear();
        // The latency test is fixed when a controller is created, so each case needs its own
        // instead of the fixture's, and its own connection to the toast list.
        NodeListController controller(m_connector, *c.latency);
        QObject::connect(&controller, &NodeListController::toastRequested,
                         [this](ToastType kind, const QString &text) { m_toasts.emplace_back(kind, text); });
        // Without this call the controller has no list at all, which is what the "no nodes" case
        // needs.
        if (c.nodes)
            controller.setNodes(*c.nodes);
        int updates = 0;
        // Connected only after the nodes are set, so the update that setNodes causes is not
        // counted.
        QObject::connect(&controller, &NodeListController::changed, [&] { ++updates; });

        test::runTask(controller.runLatencyTest());
        // Comparing the whole list also shows that there was one toast and no more.
        EXPECT_EQ(m_toasts, (std::vector<std::pair<ToastType, QString>>{c.toast}));
        EXPECT_FALSE(controller.latencyTestBusy());
        // Has no rounds for the case without nodes, so the controller's missing list is never
        // read.
        for (std::size_t i = 0; i < c.latencies.size(); ++i) {
            const std::optional<int> got = controller.nodes()->at(i).latencyMs;
            if (c.latencies[i] == -2) {
                EXPECT_TRUE(got && *got >= 0) << i;
            } else {
                EXPECT_EQ(got, c.latencies[i]) << i;
            }
        }
        // Building a string makes this compare the text; two char pointers would compare
        // addresses.
        if (c.label == std::string("measured")) {
            EXPECT_GE(updates, 3 + 2); // a state update per result, at the start and at the end
        }
    }
}

// Both lists have three nodes on purpose. Results stored by index alone would fit into the new
// list without any error, and only the comparison at the end would reveal them.
TEST_F(NodeListControl, LatencyResultsLandOnlyOnTheListTheyWereMeasuredFor)
{
    test::LoopbackHttpServer listener;
    list().setNodes({loopbackNode("A", test::liveNodePort(listener.port())), loopbackNode("B", test::liveNodePort(listener.port())),
                     loopbackNode("C", test::liveNodePort(listener.port()))});
    const NodeList replacement{loopbackNode("D", test::liveNodePort(listener.port())), loopbackNode("E", test::liveNodePort(listener.port())),
                               loopbackNode("F", test::liveNodePort(listener.port()))};
    // The first result to arrive is followed at once by a new list.
    bool replaced = false;
    // Runs inside the controller's own signal, so the list changes in the middle of a batch,
    // between one result and the next.
    QObject::connect(&list(), &NodeListController::changed, [&] {
        if (!replaced && list().nodes()->first().latencyMs) {
            // Set before setNodes, because that call can raise the same signal and enter this
            // handler again.
            replaced = true;
            list().setNodes(replacement);
        }
    });

    test::runTask(list().runLatencyTest());
    ASSERT_TRUE(replaced);
    EXPECT_EQ(*list().nodes(), replacement); // untested, as they came
    // The batch itself ran to its end, so it reports success although its later results had no
    // list to go to.
    EXPECT_EQ(m_toasts.back().first, ToastType::success);
}

// Nothing has a latency when smartConnect is called, so the choice rests on results it collects
// itself.
TEST_F(NodeListControl, SmartConnectTestsFirstThenConnectsTheFastestOrWarnsWhenAllFail)
{
    test::LoopbackHttpServer listener;
    const std::uint16_t closed = test::unusedLoopbackPort();
    struct Case {
        const char *label;
        NodeList nodes;
        std::optional<QString> connected;
    };
    // In the second case the working node comes after the closed one, so simply taking the first
    // node would connect the wrong one.
    const Case cases[] = {
        {"all fail", {loopbackNode("Closed", closed), test::unbuildableNode("Broken", test::liveNodePort(listener.port()))}, std::nullopt},
        {"one answers", {loopbackNode("Closed", closed), loopbackNode("Open", test::liveNodePort(listener.port()))}, "Open"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        m_connector = FakeConnector();
        m_toasts.clear();
        list().setNodes(c.nodes);

        test::runTask(list().smartConnect());
        EXPECT_FALSE(list().latencyTestBusy());
        // One toast announces the test and one gives the outcome. The usual message of a completed
        // latency test does not appear between them.
        ASSERT_EQ(m_toasts.size(), 2u);
        EXPECT_EQ(m_toasts[0], std::make_pair(ToastType::info, QStringLiteral("Test Latency")));
        if (!c.connected) {
            EXPECT_EQ(m_toasts[1], std::make_pair(ToastType::warning, QStringLiteral("No servers available")));
            EXPECT_TRUE(m_connector.connects.isEmpty());
            EXPECT_FALSE(m_connector.current);
            // The failed results stay in the list, so the user can see why nothing was connected.
            for (const ProxyNode &node : *list().nodes())
                EXPECT_EQ(node.latencyMs, -1) << node.name.toStdString();
            continue;
        }
        ASSERT_EQ(m_connector.connects.size(), 1);
        EXPECT_EQ(m_connector.connects.front().name, *c.connected);
        // The fake's connectNode does not set a current node, so this value was set by the
        // controller.
        EXPECT_EQ(m_connector.current->name, *c.connected);
        EXPECT_EQ(settings::SettingsService::instance().lastUsedNode(), *c.connected);
        // The toast gives the displayed latency and not the measured one, so a measured 0 would
        // read as 1ms. The multiplier is 1.0 because no panel configuration is provided here.
        const int shown = *scaledLatency(m_connector.connects.front().latencyMs, 1.0);
        EXPECT_EQ(m_toasts[1], std::make_pair(ToastType::success,
                                              QStringLiteral("Smart Connect: %1 (%2ms)").arg(*c.connected).arg(shown)));
    }
}

} // namespace
} // namespace solvane::connection
