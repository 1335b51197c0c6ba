// The connection controller over real parts: the stand-in core beside the test
// program on loopback ports, the fake networksetup on PATH behind the system
// proxy manager, the account's nodes from the subscription service over a fake
// panel action, the settings' history, and the manual clock for every wait.

#include "connection/connection_controller.h"
#include "connection/system_proxy_manager.h"
#include "diagnostics/breadcrumb_log.h"
#include "engine/proxy_core_service.h"
#include "engine/rust_core.h"
#include "engine/subscription_node_service.h"
#include "engine/vexcore_library.h"
#include "l10n/app_locale.h"
#include "panel/panel_data_cache.h"
#include "platform/system_proxy_backend.h"
#include "security/api_config.h"
#include "security/secure_storage.h"
#include "settings/settings_service.h"
#include "shell/engine_wiring.h"
#include "support/fake_system_commands.h"
#include "support/fake_user_sub_panel.h"
#include "support/node_servers.h"
#include "support/subscription_bodies.h"
#include "support/test_env.h"

#include <QDateTime>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace solvane::connection {
namespace {

using engine::ProxyNode;
using engine::RouteMode;
using Service = test::FakeSystemCommands::Service;

// A node on a real Shadowsocks server on loopback, which runs for the whole
// program: traffic through the core goes through it.
ProxyNode loopbackNode(const QString &name)
{
    // Started by the first call and shared by later ones, so nodes that differ in name lead to the
    // same server and port.
    static const auto server = test::NodeServer::shadowsocks(QStringLiteral("aes-128-gcm"), QStringLiteral("password"));
    ProxyNode node;
    node.name = name;
    node.server = QStringLiteral("127.0.0.1");
    node.port = server->port();
    node.protocol = QStringLiteral("shadowsocks");
    node.security = QStringLiteral("aes-128-gcm");
    node.credential = QStringLiteral("password");
    return node;
}

ProxyNode tokyo() { return loopbackNode(QStringLiteral("Tokyo 01")); }
ProxyNode osaka() { return loopbackNode(QStringLiteral("Osaka 02")); }
// Records keep megabytes of 1048576 bytes.
constexpr double kBytesPerMiB = 1048576.0;
// The user's own SOCKS proxy, which every disconnect must give back.
const Service kUserWifi{QStringLiteral("Wi-Fi"), true, QStringLiteral("10.0.0.2"), 1080};

// A coroutine started by the test and left running while the clock moves.
struct Running {
    // The capture wrapper writes to done and error while the coroutine runs, so this object has to
    // stay at one address and outlive it. That is why start() hands it out in a unique_ptr.
    bool done = false;
    std::exception_ptr error;
    QCoro::Task<> runner;
};

// Builds the real chain from core to controller, with fakes at its edges for the panel, the system
// proxy and time. Most waits in the code under test end only when a test moves the clock, while
// sockets and processes need the real event loop. The helpers below therefore keep the two kinds
// of waiting apart.
class ConnectionControllerTest : public test::IsolatedEnvironment {
protected:
    void SetUp() override
    {
        IsolatedEnvironment::SetUp();
        // Status texts are compared word for word, so the language is fixed.
        l10n::setAppLocale(QLocale(QLocale::English));
        platform::Clock::setInstance(&clock);
        panel::ActionClient::setInstance(&panel);
        // Called once the clock and the panel are replaced, so that services created from here on
        // start without an earlier test's data.
        forgetServices();
        // The user's own proxy is in place before anything connects, since a disconnect is
        // measured by its return.
        fake.setServices({kUserWifi});
        platform::SystemProxyBackend::setInstance(&networksetup);
        diagnostics::BreadcrumbLog::instance().clear();

        // Each of these takes the one before it by reference, and the settings are loaded before
        // the controller is made.
        core = std::make_unique<engine::RustCore>(bindings);
        coreService = std::make_unique<engine::ProxyCoreService>(*core, engine::StatsPollTiming::instance());
        shell::wireEngine(*core, *coreService);
        test::runTask(settings().loadSettings());
        makeController();
    }

    void TearDown() override
    {
        // Goes first, in the reverse order of SetUp, because the controller holds references to
        // the service below it.
        controller.reset();
        // A test may end with the core still running. It is stopped here while the service and the
        // fake system proxy still exist.
        if (core->isConnected())
            finish(core->disconnect());
        coreService.reset();
        core.reset();
        forgetServices();
        // These globals point at members of the fixture and are cleared before the members are
        // destroyed.
        platform::SystemProxyBackend::setInstance(nullptr);
        panel::ActionClient::setInstance(nullptr);
        platform::Clock::setInstance(nullptr);
        IsolatedEnvironment::TearDown();
    }

    static void forgetServices()
    {
        engine::SubscriptionNodeService::resetInstance();
        panel::PanelDataCache::resetInstance();
        security::SecureStorage::resetInstance();
        security::ApiConfig::resetSharedState();
    }

    void makeController()
    {
        // May be called again within a test. The new controller replaces the old one, while
        // samples and statusTexts keep what they have collected.
        controller = std::make_unique<ConnectionController>(*coreService, settings(),
                                                            engine::SubscriptionNodeService::instance());
        QObject::connect(controller.get(), &ConnectionController::trafficSampleChanged,
                         [this](const TrafficSample &sample) { samples.push_back(sample); });
        QObject::connect(controller.get(), &ConnectionController::stateChanged, [this] {
            // stateChanged can fire without a new text. Empty texts and direct repeats are
            // dropped, so the list shows the sequence a user would read.
            const QString &text = controller->statusText();
            if (!text.isEmpty() && (statusTexts.isEmpty() || statusTexts.last() != text))
                statusTexts << text;
        });
    }

    static settings::SettingsService &settings() { return settings::SettingsService::instance(); }

    std::unique_ptr<Running> start(QCoro::Task<> task)
    {
        auto running = std::make_unique<Running>();
        running->runner = test::detail::capture(std::move(task), running->error, running->done);
        return running;
    }
    // Lets a started coroutine end without moving the clock.
    void finish(Running &running)
    {
        // Runs the event loop for up to 30 s of real time. A coroutine that waits on the manual
        // clock will not end here unless the test has advanced it first.
        ASSERT_TRUE(test::waitUntil([&] { return running.done; }, 30s));
        // Brings an exception from the coroutine into the test, where it would otherwise stay
        // unseen in the struct.
        if (running.error)
            std::rethrow_exception(running.error);
    }
    // The temporary made by start() lives until the end of the full expression, so it outlasts the
    // wait.
    void finish(QCoro::Task<> &&task) { finish(*start(std::move(task))); }
    template<typename T>
    void finish(QCoro::Task<T> &&task)
    {
        // Wraps the task in one without a value and drops its result. The inner task is a
        // parameter and not a capture, so it lives in the coroutine's own frame after the lambda
        // is gone.
        finish([](QCoro::Task<T> inner) -> QCoro::Task<> { co_await std::move(inner); }(std::move(task)));
    }

    // A chosen node connected; the pause after the connect passes on the clock.
    void connectTo(const ProxyNode &node)
    {
        controller->setCurrentNode(node);
        auto running = start(controller->connectNode(node));
        // An error ends the wait too, so a failed connect is reported at once with its text
        // instead of after 30 s.
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return controller->status() == ShellStatus::error
                    || (controller->status() == ShellStatus::connected && controller->statusText().contains(node.name));
            },
            30s));
        ASSERT_EQ(controller->status(), ShellStatus::connected) << controller->statusText().toStdString();
        // The shell is already connected here, but the connect task still waits out its pause.
        // Without this step the next line would time out.
        clock.advance(ConnectionController::kConnectNodePause);
        finish(*running);
    }

    // Sends a request of about requestBytes through the core's SOCKS port and
    // downloads responseBytes (0: a short greeting).
    void sendTraffic(int requestBytes, int responseBytes = 0)
    {
        // The upload size is carried by the length of the path: 2000 gives a slash and 2000
        // letters, 0 gives "/a". For a download the path names the size, as in "/bytes/1048576".
        const std::string path = responseBytes > 0 ? "/bytes/" + std::to_string(responseBytes)
                                                   : "/" + std::string(std::size_t(std::max(requestBytes, 1)), 'a');
        const std::string answer =
            test::httpGetViaSocks(static_cast<std::uint16_t>(core->socksPort()), "127.0.0.1", server.port(), path);
        ASSERT_NE(answer.find("200 OK"), std::string::npos);
    }

    // The traffic counters start where the poll would have sampled them before,
    // so traffic sent now shows in the next tick.
    void sampleBaseline() { coreService->queryTrafficRates(); }

    // The history has the newest session first, so after Tokyo and then Osaka the list is "Osaka
    // 02", "Tokyo 01".
    QStringList historyNodes() const
    {
        QStringList nodes;
        for (const settings::SessionRecord &record : settings().sessionHistory())
            nodes << record.node;
        return nodes;
    }

    // Starts at the real time, then stands still until a test advances it, so poll ticks and
    // limits fall at exact points.
    platform::ManualClock clock{QDateTime::currentMSecsSinceEpoch()};
    test::FakeUserSubPanel panel;
    test::FakeSystemCommands fake;
    platform::NetworksetupBackend networksetup{QStringLiteral("networksetup")};
    test::LoopbackHttpServer server;
    // The library beside the test program, found as the application finds its own.
    engine::RustFfiBindings bindings;
    std::unique_ptr<engine::RustCore> core;
    std::unique_ptr<engine::ProxyCoreService> coreService;
    std::unique_ptr<ConnectionController> controller;
    std::vector<TrafficSample> samples;
    QStringList statusTexts;
};

TEST_F(ConnectionControllerTest, APressWithoutANodeConnectsTheFirstNodeOfTheAccount)
{
    // The account offers three nodes, and no node has been chosen, so the press has to fetch the
    // list and pick from it.
    panel.answer = [] { return util::Json{{"raw", test::base64LinkList(3).toStdString()}}; };
    QSignalSpy fetched(controller.get(), &ConnectionController::nodesFetched);

    finish(controller->toggleConnection());
    EXPECT_EQ(controller->status(), ShellStatus::connected);
    EXPECT_EQ(controller->statusText(), "Connected VL 0 (Rule)");
    // The first text has no node name because the list is still to come. The name appears once the
    // first node is picked.
    EXPECT_EQ(statusTexts, (QStringList{"Connecting...", "Connecting... VL 0...", "Connected VL 0 (Rule)"}));
    EXPECT_FALSE(controller->isBusy());
    ASSERT_TRUE(controller->currentNode().has_value());
    EXPECT_EQ(controller->currentNode()->name, "VL 0");
    ASSERT_EQ(fetched.count(), 1);
    EXPECT_EQ(fetched.first().first().value<engine::NodeList>().size(), 3);
    EXPECT_TRUE(coreService->isCoreConnected());
    EXPECT_EQ(core->currentNode()->name, "VL 0");
    // While connected, the user's Wi-Fi service points at the core's own SOCKS port on loopback.
    EXPECT_EQ(fake.services(), (std::vector<Service>{{"Wi-Fi", true, "127.0.0.1", core->socksPort()}}));

    std::vector<std::pair<QString, QString>> crumbs;
    for (const diagnostics::Breadcrumb &crumb : diagnostics::BreadcrumbLog::instance().entries())
        crumbs.emplace_back(crumb.category, crumb.message);
    EXPECT_EQ(crumbs, (std::vector<std::pair<QString, QString>>{{"user_action", "connect"}, {"state", "tunnel connected"}}));

    // The second press disconnects and gives the system proxy back.
    finish(controller->toggleConnection());
    EXPECT_EQ(controller->status(), ShellStatus::disconnected);
    // The first three texts belong to the connect checked above.
    EXPECT_EQ(statusTexts.mid(3), (QStringList{"Disconnect...", "Disconnected"}));
    EXPECT_FALSE(coreService->isCoreConnected());
    EXPECT_EQ(fake.services(), std::vector<Service>{kUserWifi});
    // The clock has not moved and nothing was sent, so the session has neither length nor bytes.
    EXPECT_TRUE(settings().sessionHistory().isEmpty()) << "no traffic within a second";
}

TEST_F(ConnectionControllerTest, TotalsAreTheSampledRatesTimesTheTickSummed)
{
    controller->setRouteMode(RouteMode::global);
    controller->setCurrentNode(tokyo());
    finish(controller->toggleConnection());
    ASSERT_EQ(controller->statusText(), "Connected Tokyo 01 (Global)");

    clock.advance(500ms); // the first tick only takes the counters' baseline
    // Falls between the first and the second tick, so it appears in the second sample alone.
    sendTraffic(0, 1 << 20);
    clock.advance(500ms);
    sendTraffic(2000, 0);
    sendTraffic(0, 1 << 19);
    clock.advance(500ms);
    // Ticks come every 500 ms, so 1.5 s give three samples.
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0], TrafficSample{});
    // The second tick falls at 2 x 500 ms, one full second after the connect.
    EXPECT_EQ(samples[1].elapsedSeconds, 1);
    EXPECT_GT(samples[1].downloadSpeed, 2.0); // 1 MiB and the headers in half a second
    EXPECT_EQ(controller->trafficSample(), samples.back());

    double upload = 0;
    double download = 0;
    for (const TrafficSample &sample : samples) {
        // A rate in megabytes per second times the half second of a tick gives megabytes; a rate
        // of 2.0 thus adds 1.0.
        upload += sample.uploadSpeed * 0.5;
        download += sample.downloadSpeed * 0.5;
    }
    // No traffic follows the last tick, so the record's totals can equal the sums above.
    finish(controller->toggleConnection());
    ASSERT_EQ(settings().sessionHistory().size(), 1);
    const settings::SessionRecord record = settings().sessionHistory().first();
    EXPECT_EQ(record.node, "Tokyo 01");
    EXPECT_DOUBLE_EQ(record.uploadMb, upload);
    EXPECT_DOUBLE_EQ(record.downloadMb, download);
    // The two downloads are 1 MiB and 0.5 MiB; their headers lift the sum above 1.5.
    EXPECT_GT(record.downloadMb, 1.5);
    // The session lasted 1.5 s, and the duration is cut down to whole seconds, not rounded to 2.
    EXPECT_EQ(record.durationSeconds, 1);
    EXPECT_EQ(record.protocol, "shadowsocks");
    EXPECT_FALSE(record.server.has_value());
    // The clock stands 1.5 s after the connect, so the date is the session's end, not its start.
    EXPECT_EQ(record.date.toMSecsSinceEpoch(), clock.nowMs());

    clock.advance(2s); // the poll ended with the session
    EXPECT_EQ(samples.size(), 3u);
}

TEST_F(ConnectionControllerTest, TheRecordHoldsTheBytesThatPassedThroughTheProxyHoweverTheTicksFell)
{
    controller->setRouteMode(RouteMode::global);
    controller->setCurrentNode(tokyo());
    finish(controller->toggleConnection());
    ASSERT_EQ(controller->status(), ShellStatus::connected);

    // Fetches before the first tick, between ticks and after the last one.
    std::size_t sent = 0;
    std::size_t received = 0;
    // Counts what passes through the proxy in each direction: the whole request as sent and the
    // whole answer with its headers, not just the body.
    const auto fetch = [&](const std::string &path) {
        const std::string answer =
            test::httpGetViaSocks(static_cast<std::uint16_t>(core->socksPort()), "127.0.0.1", server.port(), path);
        ASSERT_NE(answer.find("200 OK"), std::string::npos);
        sent += test::plainGet(path, "127.0.0.1:" + std::to_string(server.port())).size();
        received += answer.size();
    };
    // These two come before the first tick, which serves only as the baseline for the rates. A
    // total summed from rates alone would miss them.
    fetch("/bytes/305");
    fetch("/bytes/300000");
    // Ticks fall at 500 ms and 1000 ms, so 200 ms are left over and the next tick is not due.
    clock.advance(1200ms);
    // No tick follows these two fetches. Their bytes reach the record only if the counters are
    // read once more at the disconnect.
    fetch("/" + std::string(3000, 'u'));
    fetch("/bytes/305");
    finish(controller->toggleConnection());

    ASSERT_EQ(settings().sessionHistory().size(), 1);
    const settings::SessionRecord record = settings().sessionHistory().first();
    // Turned back into bytes, the totals must match exactly; a lost header or a byte counted twice
    // would show.
    EXPECT_DOUBLE_EQ(record.uploadMb * kBytesPerMiB, double(sent));
    EXPECT_DOUBLE_EQ(record.downloadMb * kBytesPerMiB, double(received));
}

TEST_F(ConnectionControllerTest, ASessionUnderASecondIsKeptOnlyWhenItCarriedTraffic)
{
    struct Case {
        const char *label;
        int requestBytes; // 0: no traffic
        std::chrono::milliseconds length;
        bool recorded;
        qint64 durationSeconds;
    };
    const Case cases[] = {
        {"half a second without traffic", 0, 500ms, false, 0},
        {"half a second with about 0.001 MB sent", 1000, 500ms, true, 0},
        {"a whole second without traffic", 0, 1000ms, true, 1},
    };
    controller->setRouteMode(RouteMode::global);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Cleared for each case, so the history size afterwards is this session's own entry or
        // nothing.
        test::runTask(settings().clearSessionHistory());
        controller->setCurrentNode(tokyo());
        finish(controller->toggleConnection());
        ASSERT_EQ(controller->status(), ShellStatus::connected);
        // Sets the counters' starting point before the request, so that the tick at 500 ms already
        // shows the bytes sent now.
        sampleBaseline();
        if (c.requestBytes > 0)
            sendTraffic(c.requestBytes);
        clock.advance(c.length);
        finish(controller->toggleConnection());
        ASSERT_EQ(controller->status(), ShellStatus::disconnected);
        ASSERT_EQ(settings().sessionHistory().size(), c.recorded ? 1 : 0);
        // Without a record there is nothing more to compare.
        if (!c.recorded)
            continue;
        const settings::SessionRecord record = settings().sessionHistory().first();
        EXPECT_EQ(record.durationSeconds, c.durationSeconds);
        if (c.requestBytes > 0) {
            // 1000 path bytes are about 0.00095 MB, and the rest of the request adds a little. The
            // upper bound of 0.0015 MB is about 1573 bytes, which leaves room for the headers and
            // no more.
            EXPECT_GT(record.uploadMb, 0.0009);
            EXPECT_LT(record.uploadMb, 0.0015);
        } else {
            EXPECT_EQ(record.uploadMb, 0.0);
        }
    }
}

TEST_F(ConnectionControllerTest, TunModeIsRefusedWithoutTouchingTheCoreOrTheHistory)
{
    // Set before the press, because the refusal comes from the connect and not from changing the
    // setting.
    test::runTask(settings().setTunnelMode(engine::TunnelMode::tun));
    controller->setCurrentNode(tokyo());
    finish(controller->toggleConnection());
    EXPECT_EQ(controller->status(), ShellStatus::error);
    EXPECT_EQ(controller->statusText(), QString::fromLatin1(engine::ProxyCoreService::kTunRefusalText));
    EXPECT_FALSE(controller->isBusy());
    EXPECT_FALSE(coreService->isCoreConnected());
    // Not one call, so the system proxy was neither read nor changed.
    EXPECT_TRUE(fake.calls("networksetup").empty());
    // Time for four ticks; a poll started in spite of the refusal would leave samples.
    clock.advance(2s);
    EXPECT_TRUE(samples.empty());
    EXPECT_TRUE(settings().sessionHistory().isEmpty());
}

TEST_F(ConnectionControllerTest, ANodeFetchThatOutlastsItsLimitIsANetworkError)
{
    // Longer than the fetch limit, but short enough that the answer arrives within the 5 s added
    // at the end.
    panel.delay = 20s;
    panel.answer = [] { return util::Json{{"raw", test::base64LinkList(2).toStdString()}}; };
    QSignalSpy fetched(controller.get(), &ConnectionController::nodesFetched);

    auto press = start(controller->toggleConnection());
    // The request must be on its way before the clock moves, or the limit and the panel's delay
    // might not be running yet.
    ASSERT_TRUE(test::waitUntil([&] { return panel.actions.size() == 1; }));
    EXPECT_TRUE(controller->isBusy());
    finish(controller->toggleConnection()); // busy: a second press does nothing
    EXPECT_EQ(controller->statusText(), "Connecting...");

    // One millisecond short of the limit, then exactly on it, so the limit is checked from both
    // sides.
    clock.advance(ConnectionController::kNodeFetchLimit - 1ms);
    EXPECT_FALSE(press->done);
    clock.advance(1ms);
    finish(*press);
    EXPECT_EQ(controller->status(), ShellStatus::error);
    EXPECT_EQ(controller->statusText(), "Error: Network error");
    EXPECT_FALSE(controller->isBusy());

    // The late answer fills the node cache but changes nothing here.
    clock.advance(5s);
    // Shows that the late answer really arrived, so the checks below are made after it and not
    // before.
    ASSERT_TRUE(test::waitUntil([] { return panel::PanelDataCache::instance().cachedNodes().has_value(); }));
    EXPECT_EQ(controller->statusText(), "Error: Network error");
    EXPECT_EQ(fetched.count(), 0);
    EXPECT_FALSE(controller->currentNode().has_value());
    EXPECT_FALSE(coreService->isCoreConnected());
    // Still one request: the second press during the wait did not start another fetch.
    EXPECT_EQ(panel.actions.size(), 1);
}

TEST_F(ConnectionControllerTest, SwitchingNodesRecordsTheSessionUnderTheNodeItRanOn)
{
    controller->setRouteMode(RouteMode::global);
    connectTo(tokyo());
    clock.advance(500ms);
    sendTraffic(0, 1 << 20);
    clock.advance(500ms);
    ASSERT_GT(samples.back().downloadSpeed, 0.0);
    // The index of the first sample to come after the switch, used below to look at exactly that
    // one.
    const std::size_t beforeSwitch = samples.size();
    // Restarts the list from the text now shown, so the comparison covers the switch alone.
    statusTexts = QStringList{controller->statusText()};

    // The list makes the tapped node current before it asks for the connect.
    connectTo(osaka());
    EXPECT_EQ(statusTexts, (QStringList{"Connected Tokyo 01 (Global)", "Disconnect Tokyo 01...",
                                        "Connecting... Osaka 02...", "Connected Osaka 02 (Global)"}));
    ASSERT_GT(samples.size(), beforeSwitch);
    // The switch sends an empty sample, so Tokyo's last speeds do not remain on display for Osaka.
    EXPECT_EQ(samples[beforeSwitch], TrafficSample{});
    // Osaka was already the current node when Tokyo's session ended. The record must therefore use
    // the node the session began with, not the one chosen now.
    EXPECT_EQ(historyNodes(), QStringList{"Tokyo 01"});
    EXPECT_GT(settings().sessionHistory().first().downloadMb, 0.9);
    EXPECT_EQ(core->currentNode()->name, "Osaka 02");
    EXPECT_FALSE(controller->isBusy());

    // The new session is Osaka's.
    clock.advance(500ms);
    // A little traffic for the second session, which ends in a record of its own.
    sendTraffic(0, 1 << 10);
    clock.advance(500ms);
    finish(controller->toggleConnection());
    EXPECT_EQ(historyNodes(), (QStringList{"Osaka 02", "Tokyo 01"}));
}

TEST_F(ConnectionControllerTest, ACoreReportTooCloseToTheConnectIsIgnored)
{
    struct Case {
        std::chrono::milliseconds after;
        ShellStatus status;
        int records;
    };
    // 499 ms is still ignored and 600 ms is not, so the guard ends somewhere between the two. The
    // ignored cases leave the shell showing connected although the core has stopped.
    const Case cases[] = {{300ms, ShellStatus::connected, 0}, {499ms, ShellStatus::connected, 0},
                          {600ms, ShellStatus::disconnected, 1}};
    controller->setRouteMode(RouteMode::global);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.after.count());
        test::runTask(settings().clearSessionHistory());
        // After an ignored report the old controller still counts as connected, so a press would
        // disconnect. Each case therefore begins with a new one.
        makeController();
        controller->setCurrentNode(tokyo());
        finish(controller->toggleConnection());
        ASSERT_EQ(controller->status(), ShellStatus::connected);
        sampleBaseline();
        // The 600 ms session is shorter than a second and is kept only because it carried traffic.
        sendTraffic(1000);
        clock.advance(c.after);
        // The core stops on its own (as when its crash recovery gives up) and says so.
        finish(coreService->disconnectProxy());
        EXPECT_EQ(controller->status(), c.status);
        EXPECT_EQ(settings().sessionHistory().size(), c.records);
        if (c.records == 1) {
            EXPECT_EQ(controller->statusText(), "Disconnected");
            EXPECT_EQ(settings().sessionHistory().first().node, "Tokyo 01");
            // Taken after the core's report, so further ticks would show as growth.
            const std::size_t ticks = samples.size();
            clock.advance(1s);
            EXPECT_EQ(samples.size(), ticks) << "the poll stopped";
        }
    }
}

TEST_F(ConnectionControllerTest, StartUpPutsBackAProxyLeftBehindAndFollowsARunningCore)
{
    // An earlier run took the system proxy over and never gave it back.
    SystemProxyManager earlierRun;
    // Uses a separate manager, so the one under test has to find the leftover by itself. 21099
    // stands for the port of that earlier run.
    test::runTask(earlierRun.setSystemRoute(true, 21099));
    ASSERT_EQ(fake.services(), (std::vector<Service>{{"Wi-Fi", true, "127.0.0.1", 21099}}));

    auto sync = start(controller->syncWithCore());
    // One active timer means that the sync has come to its delay. Moving the clock sooner could
    // pass the delay by before it starts, and the sync would then not end.
    ASSERT_TRUE(test::waitUntil([&] { return clock.activeTimerCount() == 1; }, 30s));
    // The user's proxy is back before the delay passes, so the repair does not wait for the look
    // at the core.
    EXPECT_EQ(fake.services(), std::vector<Service>{kUserWifi});
    clock.advance(ConnectionController::kReconcileDelay);
    finish(*sync);
    EXPECT_EQ(controller->status(), ShellStatus::disconnected);

    // A core that is running when the shell starts is shown as connected and polled.
    controller.reset();
    // Connects the service directly while no controller exists, so the next one meets a running
    // core it did not start.
    finish(coreService->connectProxy(tokyo(), RouteMode::global));
    makeController();
    // The core runs already, but the controller needs its current node to name the session in the
    // history.
    controller->setCurrentNode(tokyo());
    auto reconcile = start(controller->reconcileWithCore());
    clock.advance(ConnectionController::kReconcileDelay);
    finish(*reconcile);
    EXPECT_EQ(controller->status(), ShellStatus::connected);
    // No node or mode in the text, unlike "Connected Tokyo 01 (Global)", because this controller
    // did not make the connection itself.
    EXPECT_EQ(controller->statusText(), "Connected");
    clock.advance(500ms);
    sendTraffic(0, 1 << 10);
    clock.advance(500ms);
    // Two ticks in one second: finding the running core also starts the poll.
    EXPECT_EQ(samples.size(), 2u);
    finish(controller->toggleConnection());
    EXPECT_EQ(historyNodes(), QStringList{"Tokyo 01"});
}

TEST_F(ConnectionControllerTest, DisposingDisconnectsTheCoreWithoutARecord)
{
    controller->setRouteMode(RouteMode::global);
    connectTo(tokyo());
    clock.advance(500ms);
    sendTraffic(0, 1 << 20);
    clock.advance(500ms);
    // Cleared so that a text which appears from here on must come from the disposal.
    statusTexts.clear();
    const std::size_t ticks = samples.size();

    controller->dispose();
    // dispose() returns nothing to wait for, so the test watches the core until the disconnect has
    // gone through.
    ASSERT_TRUE(test::waitUntil([&] { return !coreService->isCoreConnected(); }));
    clock.advance(2s);
    EXPECT_EQ(samples.size(), ticks);
    EXPECT_TRUE(statusTexts.isEmpty());
    // The session had length and about 1 MiB of traffic, enough for a record after an ordinary
    // disconnect.
    EXPECT_TRUE(settings().sessionHistory().isEmpty());
    // Even without a record or a status text, the disposal gives the user's proxy back.
    EXPECT_EQ(fake.services(), std::vector<Service>{kUserWifi});
}

} // namespace
} // namespace solvane::connection
