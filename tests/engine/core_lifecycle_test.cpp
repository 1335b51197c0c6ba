// The core lifecycle over the stand-in core on real loopback ports: connect,
// traffic, watchdog and crash recovery, failures, and the facade.

#include "diagnostics/crash_report.h"
#include "engine/core_fake_system_route.h"
#include "engine/loopback_ports.h"
#include "engine/proxy_core_service.h"
#include "engine/rust_core.h"
#include "engine/vexcore_library.h"
#include "panel/panel_data_cache.h"
#include "settings/settings_service.h"
#include "shell/engine_wiring.h"
#include "support/node_servers.h"
#include "support/test_env.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace solvane::engine {
namespace {

using test::FakeSystemRoute;
using test::LoopbackHttpServer;

// Opened on the same path that SetUp gives the bindings, so a switch set here acts on the core the
// tests start. It stays open for the whole run, and so does the state of those switches.
const test::VexcoreLibrary &hooks()
{
    static const test::VexcoreLibrary library(test::variantLibraryPath("test_hooks"));
    return library;
}

// A Shadowsocks node whose server runs on loopback for the whole program.
ProxyNode loopbackNode(const QString &name = QStringLiteral("Tokyo 01"))
{
    // Started on the first call and then shared, so every call returns the same port. Tests rely
    // on this when they compare currentNode() with a fresh loopbackNode(): the two are equal as
    // long as the name is.
    static const auto server = test::NodeServer::shadowsocks(QStringLiteral("aes-128-gcm"), QStringLiteral("password"));
    ProxyNode node;
    node.name = name;
    node.server = QStringLiteral("127.0.0.1");
    node.port = server->port();
    node.protocol = QStringLiteral("shadowsocks");
    node.credential = QStringLiteral("password");
    node.security = QStringLiteral("aes-128-gcm");
    return node;
}

// What the recorder set in SetUp keeps of a report; its third argument is dropped.
struct CrashRecord {
    QString type;
    QString message;
    util::Json extra;
};

// Drives a RustCore over real sockets but on a manual clock, so health checks and recovery delays
// pass only when a test moves time on. The fake route, the crash list and the event list are
// filled by callbacks from the core, and the tests read them to see what happened and in which
// order.
class CoreLifecycle : public test::IsolatedEnvironment {
protected:
    void SetUp() override
    {
        IsolatedEnvironment::SetUp();
        // The clock goes in before the core is built and comes out after the core is gone, so the
        // core never works with any other.
        platform::Clock::setInstance(&m_clock);
        // A failure here skips the test body, yet TearDown still runs, with m_core unset. That is
        // why TearDown checks the pointer.
        ASSERT_TRUE(m_bindings.initializeFrom(QString::fromStdString(test::variantLibraryPath("test_hooks"))));
        m_core = std::make_unique<RustCore>(m_bindings);
        m_core->setCrashRecorder([this](const QString &type, const QString &message, const QString &, const util::Json &extra) {
            m_crashes.push_back({type, message, extra});
        });
        m_core->setSystemRoute(&m_route);
        m_core->setHttpPortListener([this](int port) { m_announcedHttpPort = port; });
        // Every change is kept in order, so a restart reads as true, false, true and a missing or
        // doubled event shows up.
        QObject::connect(&m_core->tunnelState(), &TunnelStateStream::stateChanged,
                         [this](bool connected) { m_events.push_back(connected); });
    }

    void TearDown() override
    {
        if (m_core)
            run(m_core->disconnect());
        // The core has to go before the fixture's members do: its callbacks capture this, and the
        // route, crash list and event list are declared after m_core and so would be destroyed
        // before it.
        m_core.reset();
        // The library outlives the test, so a switch left on by the test of the silent core would
        // make later connects time out.
        hooks().symbol<void (*)(std::int32_t)>("vex_test_begin_without_listening")(0);
        platform::Clock::setInstance(nullptr);
        IsolatedEnvironment::TearDown();
    }

    // Runs a task to its end, moving the manual clock on while it waits.
    template<typename T>
    T run(QCoro::Task<T> &&task)
    {
        // Stays empty if the task throws, which is why the error is looked at before the result is
        // read.
        std::optional<T> result;
        std::exception_ptr error;
        bool done = false;
        auto runner = test::detail::capture(std::move(task), result, error, done);
        // Each poll that finds the task unfinished moves the clock 100 ms, so pauses inside the
        // task end without real waiting. A task that has already finished costs no clock time,
        // because done is checked first.
        EXPECT_TRUE(test::waitUntil([&] {
            if (!done)
                m_clock.advance(100ms);
            return done;
        }));
        if (error)
            std::rethrow_exception(error);
        return *result;
    }
    // Chosen for tasks without a value. Unlike the template it leaves the clock alone, so a task
    // that waits on the manual clock would not end here.
    void run(QCoro::Task<> &&task)
    {
        std::exception_ptr error;
        bool done = false;
        auto runner = test::detail::capture(std::move(task), error, done);
        EXPECT_TRUE(test::waitUntil([&] { return done; }));
        if (error)
            std::rethrow_exception(error);
    }

    // Moves the clock on in steps, letting the event loop run in between.
    void advance(std::chrono::milliseconds by)
    {
        // The small steps let work started by one timer set up the next one before more time
        // passes. A span that is no multiple of 100 ms is rounded up: 250 ms moves the clock by
        // 300 ms, and zero does not move it.
        for (auto passed = 0ms; passed < by; passed += 100ms) {
            m_clock.advance(100ms);
            QCoreApplication::processEvents();
        }
    }

    // Asks the server for one page through each of the two local ports and wants its greeting in
    // both replies. Looking for the greeting shows that the answer came from the test server, so
    // an error page from a proxy does not count.
    bool carriesTraffic(const LoopbackHttpServer &server) const
    {
        const auto socks = static_cast<std::uint16_t>(m_core->socksPort());
        const auto http = static_cast<std::uint16_t>(m_core->httpPort());
        const std::string viaSocks = test::httpGetViaSocks(socks, "127.0.0.1", server.port(), "/a");
        const std::string viaHttp =
            test::httpGetViaHttpProxy(http, "http://127.0.0.1:" + std::to_string(server.port()) + "/b");
        return viaSocks.find(LoopbackHttpServer::kGreeting) != std::string::npos
            && viaHttp.find(LoopbackHttpServer::kGreeting) != std::string::npos;
    }

    platform::ManualClock m_clock;
    // Declared before m_core so that it is destroyed after it. Tests also ask it directly whether
    // the native core runs, apart from what RustCore reports.
    RustFfiBindings m_bindings{CoreLibraryLocations{}};
    std::unique_ptr<RustCore> m_core;
    FakeSystemRoute m_route;
    // Empty until the core announces a port, so a connect that never announces one fails the
    // comparison.
    std::optional<int> m_announcedHttpPort;
    std::vector<CrashRecord> m_crashes;
    std::vector<bool> m_events;
};

// Follows one connection from start to end: ports and system proxy first, then counted traffic and
// the access log, and last that the disconnect closes the port and clears the node, the log and
// the rates.
TEST_F(CoreLifecycle, ConnectCarriesTrafficCountsItAndDisconnectPutsEverythingBack)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(run(m_core->connect(loopbackNode(), RouteMode::global)));
    EXPECT_TRUE(m_core->isConnected());
    EXPECT_EQ(m_core->currentNode(), loopbackNode());
    EXPECT_GE(m_core->socksPort(), firstCorePort());
    EXPECT_GT(m_core->httpPort(), m_core->socksPort());
    EXPECT_EQ(m_announcedHttpPort, m_core->httpPort());
    EXPECT_EQ(m_route.calls, QStringList{QStringLiteral("on:%1").arg(m_core->socksPort())});
    EXPECT_EQ(m_events, std::vector<bool>{true});
    EXPECT_FALSE(m_core->lastError().has_value());

    EXPECT_EQ(m_core->sampleTrafficRates().downloadMBps, 0.0); // the first sample only sets the baseline
    ASSERT_TRUE(carriesTraffic(server));
    const std::string bulk = test::httpGetViaSocks(static_cast<std::uint16_t>(m_core->socksPort()), "127.0.0.1",
                                                   server.port(), "/bytes/1048576");
    // The reply holds the headers as well as the 1048576 bytes of the body, so it has to be larger
    // than the body alone.
    ASSERT_GT(bulk.size(), 1048576u);
    m_clock.advance(1000ms);
    const TrafficRates rates = m_core->sampleTrafficRates();
    // The manual clock has moved exactly one second since the baseline, so the rate equals the
    // amount. The large body is 1.0 at 1048576 bytes to the megabyte; headers and the two small
    // replies push it just above, and the limit of 1.01 leaves them about 10 KB.
    EXPECT_GT(rates.downloadMBps, 1.0);
    EXPECT_LT(rates.downloadMBps, 1.01);
    EXPECT_GT(rates.uploadMBps, 0.0);

    const auto log = m_core->queryAccessLog();
    ASSERT_TRUE(log.has_value());
    EXPECT_TRUE(log->contains(QStringLiteral("\"dest\":\"127.0.0.1:%1\"").arg(server.port())));

    // Kept from before the disconnect, so the checks below do not depend on what socksPort()
    // returns afterwards.
    const int socksPort = m_core->socksPort();
    ASSERT_TRUE(run(m_core->disconnect()));
    EXPECT_FALSE(m_core->isConnected());
    EXPECT_FALSE(m_core->currentNode().has_value());
    EXPECT_EQ(m_route.calls.last(), QStringLiteral("off:%1").arg(socksPort));
    EXPECT_EQ(m_events, (std::vector<bool>{true, false}));
    EXPECT_FALSE(m_core->queryAccessLog().has_value());
    EXPECT_EQ(m_core->sampleTrafficRates().downloadMBps, 0.0);
    // The listener has to be gone as well, not just the connected flag.
    EXPECT_FALSE(test::connectLoopback(static_cast<std::uint16_t>(socksPort)).valid());
    EXPECT_TRUE(m_crashes.empty());
}

// Works out the expected ports with the same search the core uses, so the test also holds where
// some ports are already taken by other programs. With P to P+3 free, the test takes P and P+1 and
// expects SOCKS on P+2 and HTTP on P+3.
TEST_F(CoreLifecycle, PortsInUseAreSkipped)
{
    // Occupy the first two ports the core would take.
    const int first = findFreePort(firstCorePort());
    // Opened before the searches, so its own port already counts as taken when the expected ports
    // are worked out.
    LoopbackHttpServer server;
    test::SocketFd taken1(::socket(AF_INET, SOCK_STREAM, 0));
    test::SocketFd taken2(::socket(AF_INET, SOCK_STREAM, 0));
    const auto occupy = [](const test::SocketFd &fd, int port) {
        // Lets the bind succeed on a port that still has old connections in TIME_WAIT.
        int on = 1;
        ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Binding alone is not enough: with SO_REUSEADDR some systems let another socket bind the
        // same port until one of them listens.
        return ::bind(fd.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && ::listen(fd.get(), 1) == 0;
    };
    ASSERT_TRUE(occupy(taken1, first));
    // Has to run after the first port is occupied and start above it, or it could return the same
    // port.
    const int second = findFreePort(first + 1);
    ASSERT_TRUE(occupy(taken2, second));

    const int expectedSocks = findFreePort(second + 1);
    const int expectedHttp = findFreePort(expectedSocks + 1);

    ASSERT_TRUE(run(m_core->connect(loopbackNode(), RouteMode::global)));
    EXPECT_EQ(m_core->socksPort(), expectedSocks);
    EXPECT_EQ(m_core->httpPort(), expectedHttp);
    EXPECT_TRUE(carriesTraffic(server));
}

TEST_F(CoreLifecycle, ConnectWhileConnectedStopsTheRunningCoreFirst)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(run(m_core->connect(loopbackNode(), RouteMode::global)));
    const int port = m_core->socksPort();
    ASSERT_TRUE(run(m_core->connect(loopbackNode(QStringLiteral("Osaka")), RouteMode::rule)));
    // The second connect passes through a full stop, so listeners see the old tunnel go down
    // before the new one comes up.
    EXPECT_EQ(m_events, (std::vector<bool>{true, false, true}));
    // The system proxy is switched off with the port of the first connection, which need not be
    // the port of the second.
    EXPECT_EQ(m_route.calls,
              (QStringList{QStringLiteral("on:%1").arg(port), QStringLiteral("off:%1").arg(port),
                           QStringLiteral("on:%1").arg(m_core->socksPort())}));
    EXPECT_EQ(m_core->currentNode()->name, QStringLiteral("Osaka"));
    EXPECT_EQ(m_core->routeMode(), RouteMode::rule);
    // The built-in rules send private addresses direct.
    ASSERT_TRUE(carriesTraffic(server));
    // The page would arrive through the node as well, so only the log shows that the direct way
    // was taken.
    EXPECT_TRUE(m_core->queryAccessLog()->contains(QStringLiteral("\"out\":\"d0\"")));
}

// Steps through one recovery: a check finds the core down, a delay passes, then the core is
// stopped and started again on the same node. Each stage is reached by moving the clock, so the
// intervals come from RustCore's own constants.
TEST_F(CoreLifecycle, WatchdogRestartsACoreThatDiedOnTheSameNode)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(run(m_core->connect(loopbackNode(), RouteMode::global)));
    advance(RustCore::kHealthCheckInterval); // a healthy core is left alone
    EXPECT_EQ(m_events, std::vector<bool>{true});

    // Stops the native core behind RustCore's back; no event is sent, and only the next health
    // check can notice.
    hooks().halt();
    ASSERT_FALSE(carriesTraffic(server));
    advance(RustCore::kHealthCheckInterval);
    EXPECT_EQ(m_events, std::vector<bool>{true}); // found down; the restart waits a second
    advance(RustCore::kRecoveryDelayStep + 100ms);
    // The clock is far enough by now, but the restart still needs turns of the event loop, so the
    // test waits for the third event.
    ASSERT_TRUE(test::waitUntil([&] { return m_events.size() == 3; }));
    EXPECT_EQ(m_events, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(m_core->isConnected());
    EXPECT_EQ(m_core->currentNode(), loopbackNode());
    EXPECT_TRUE(carriesTraffic(server));

    // The new core is watched as well.
    hooks().halt();
    // One check interval to find the core down and one delay step to restart it; a first failure
    // after a good recovery waits a single step again. Two more events, false and true, bring the
    // count from three to five.
    advance(RustCore::kHealthCheckInterval + RustCore::kRecoveryDelayStep + 100ms);
    ASSERT_TRUE(test::waitUntil([&] { return m_events.size() == 5; }));
    EXPECT_TRUE(carriesTraffic(server));
}

TEST_F(CoreLifecycle, RecoveryLeavesTheUsersOwnChoicesAlone)
{
    // A disconnect during the wait: no restart.
    ASSERT_TRUE(run(m_core->connect(loopbackNode(), RouteMode::global)));
    hooks().halt();
    advance(RustCore::kHealthCheckInterval);
    ASSERT_TRUE(run(m_core->disconnect()));
    const QStringList callsAfterDisconnect = m_route.calls;
    // Four delay steps are well past the moment a pending restart would have run, so silence here
    // means it was dropped.
    advance(RustCore::kRecoveryDelayStep * 4);
    EXPECT_FALSE(m_core->isConnected());
    EXPECT_EQ(m_events, (std::vector<bool>{true, false}));
    EXPECT_EQ(m_route.calls, callsAfterDisconnect);
    EXPECT_FALSE(m_bindings.isCoreRunning());

    // A new connection of the user's during the wait: it stays as it is.
    ASSERT_TRUE(run(m_core->connect(loopbackNode(), RouteMode::global)));
    hooks().halt();
    advance(RustCore::kHealthCheckInterval);
    ASSERT_TRUE(run(m_core->connect(loopbackNode(QStringLiteral("Chosen")), RouteMode::global)));
    // Drops the events of the connects above. A late recovery would stop and restart the chosen
    // node, and those events would then be the only ones in the list.
    m_events.clear();
    advance(RustCore::kRecoveryDelayStep * 4);
    EXPECT_TRUE(m_events.empty());
    EXPECT_TRUE(m_core->isConnected());
    EXPECT_EQ(m_core->currentNode()->name, QStringLiteral("Chosen"));
}

TEST_F(CoreLifecycle, StartFailureIsReportedAsACrashRecord)
{
    // Makes the next start return 3; the same number has to come back in the error text and in the
    // crash message.
    hooks().symbol<void (*)(std::int32_t)>("vex_test_fail_next_begin")(3);
    EXPECT_FALSE(run(m_core->connect(loopbackNode(), RouteMode::global)));
    EXPECT_EQ(m_core->lastError(), QStringLiteral("核心引擎启动失败 (code: 3)"));
    ASSERT_EQ(m_crashes.size(), 1u);
    EXPECT_EQ(m_crashes[0].type, QStringLiteral("rust_core_failure"));
    EXPECT_EQ(m_crashes[0].message,
              QStringLiteral("Rust core start() returned 3 for shadowsocks://127.0.0.1:%1").arg(loopbackNode().port));
    // The ports picked for the failed start can still be read from the core afterwards, and the
    // record has to name the same ones.
    EXPECT_EQ(m_crashes[0].extra,
              (util::Json{{"failure_type", "core_start_failed"},
                          {"socks_port", m_core->socksPort()},
                          {"http_port", m_core->httpPort()},
                          {"engine", "rust_ffi"}}));
    EXPECT_FALSE(m_core->isConnected());
    EXPECT_TRUE(m_events.empty());
    // The system proxy is touched only after the core has started, so a failed start leaves
    // nothing to undo.
    EXPECT_TRUE(m_route.calls.isEmpty());
}

TEST_F(CoreLifecycle, StartFailuresReachTheCrashReportsOnceWired)
{
    // A separate core that never had the fixture's recorder, so a report can reach the disk only
    // through the wiring.
    RustCore core(m_bindings);
    ProxyCoreService service(core, StatsPollTiming::instance());
    shell::wireEngine(core, service);
    // Set after the wiring, so the fake is the route in use whatever the wiring installed.
    core.setSystemRoute(&m_route);
    hooks().symbol<void (*)(std::int32_t)>("vex_test_fail_next_begin")(3);
    EXPECT_FALSE(run(core.connect(loopbackNode(), RouteMode::global)));
    QStringList reports;
    // The record reaches the disk some time after connect has returned, so the folder is polled.
    ASSERT_TRUE(test::waitUntil([&] {
        reports = diagnostics::CrashReport::instance().listPendingCrashReports();
        return !reports.isEmpty();
    }));
    QFile record(reports.first());
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const auto json = util::parseJson(QString::fromUtf8(record.readAll()));
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(json->value("crash_type", ""), "rust_core_failure");
    EXPECT_EQ((*json)["extra"]["failure_type"], "core_start_failed");
}

TEST_F(CoreLifecycle, WiredCoreFailuresAreRecordedOnlyWhileCrashReportsAreOn)
{
    struct Case {
        const char *label;
        // Three states: off, on, and no stored value at all, which has to behave like on.
        std::optional<bool> setting;
        bool recorded;
    };
    const Case cases[] = {
        {"switched off", false, false},
        {"switched on", true, true},
        {"never set", std::nullopt, true},
    };
    ProxyCoreService service(*m_core, StatsPollTiming::instance());
    shell::wireEngine(*m_core, service);
    m_core->setSystemRoute(&m_route);
    diagnostics::CrashReport &crashReport = diagnostics::CrashReport::instance();
    // Reads the folder afresh on every call. A file that does not parse is left out, so one caught
    // half written is picked up by a later poll.
    const auto recordedTypes = [&] {
        QStringList types;
        for (const QString &path : crashReport.listPendingCrashReports()) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            if (const auto json = util::parseJson(QString::fromUtf8(file.readAll())))
                types << QString::fromStdString(json->value("crash_type", ""));
        }
        return types;
    };
    for (const Case &c : cases) {
        // Removes what the case before left behind, its marker included; otherwise the wait below
        // would end at once.
        for (const QString &path : crashReport.listPendingCrashReports())
            QFile::remove(path);
        if (c.setting)
            preferences().setBool(settings::SettingsService::kCrashReportKey, *c.setting);
        else
            preferences().remove(settings::SettingsService::kCrashReportKey);
        // Changing the stored preference is not enough; the settings service has to load it before
        // the connect.
        test::runTask(settings::SettingsService::instance().loadSettings());

        hooks().symbol<void (*)(std::int32_t)>("vex_test_fail_next_begin")(3);
        EXPECT_FALSE(run(m_core->connect(loopbackNode(), RouteMode::global))) << c.label;
        // A record written after the failure marks the end of the queue: the
        // core's own record, when there is one, was written before it.
        m_clock.advance(1ms);
        // The marker is expected in the switched-off case too, so the setting holds back the
        // core's own record and not recordCrash itself.
        test::runTask(diagnostics::recordCrash(QStringLiteral("marker"), QString(), QString()));
        ASSERT_TRUE(test::waitUntil([&] { return recordedTypes().contains(QStringLiteral("marker")); })) << c.label;
        EXPECT_EQ(recordedTypes().contains(QStringLiteral("rust_core_failure")), c.recorded) << c.label;
    }
}

TEST_F(CoreLifecycle, TheWiredCoreTakesTheSkeinConfigurationFromThePanelCache)
{
    ProxyCoreService service(*m_core, StatsPollTiming::instance());
    shell::wireEngine(*m_core, service);
    m_core->setSystemRoute(&m_route);
    // The cache is one instance for the whole process, so it is reset here and again at the end to
    // keep tests apart.
    panel::PanelDataCache::resetInstance();
    // Each call is a full connect and disconnect, because the configuration is handed over at the
    // start of a connection. The status is read while the core is still up.
    const auto subscribedWhileConnected = [&] {
        EXPECT_TRUE(run(m_core->connect(loopbackNode(), RouteMode::global)));
        const bool subscribed = m_bindings.skeinStatus()->value("subscribed", false);
        EXPECT_TRUE(run(m_core->disconnect()));
        return subscribed;
    };

    EXPECT_FALSE(subscribedWhileConnected()); // nothing cached yet
    panel::SubscriptionInfo info;
    info.email = QStringLiteral("user@example.com");
    panel::PanelDataCache::instance().cacheSubscriptionInfo(info);
    EXPECT_FALSE(subscribedWhileConnected()); // a subscription without one
    info.skeinConfig = QStringLiteral("  {\"plan\":\"a\"}  ");
    panel::PanelDataCache::instance().cacheSubscriptionInfo(info);
    EXPECT_TRUE(subscribedWhileConnected());
    panel::PanelDataCache::instance().clearPanelCache(); // logout
    EXPECT_FALSE(subscribedWhileConnected());
    panel::PanelDataCache::resetInstance();
}

// The start itself succeeds here, but no port ever opens, so the probes are what ends the attempt.
// The pauses between them pass on the manual clock, which run() moves on.
TEST_F(CoreLifecycle, ACoreThatNeverAnswersIsStoppedAfterTwentyProbes)
{
    hooks().symbol<void (*)(std::int32_t)>("vex_test_begin_without_listening")(1);
    const qint64 started = m_clock.monotonicMs();
    EXPECT_FALSE(run(m_core->connect(loopbackNode(), RouteMode::global)));
    EXPECT_EQ(m_core->lastError(), QStringLiteral("Core health check failed or startup timed out"));
    // Nineteen pauses between twenty probes.
    EXPECT_GE(m_clock.monotonicMs() - started, 19 * RustCore::kPortProbeInterval.count());
    EXPECT_FALSE(m_bindings.isCoreRunning());
    // Unlike a start that returns an error code, a timeout leaves no crash record.
    EXPECT_TRUE(m_crashes.empty());
    EXPECT_TRUE(m_route.calls.isEmpty());
    EXPECT_FALSE(m_core->isConnected());
}

TEST_F(CoreLifecycle, AFailedSystemProxyStepUndoesTheStart)
{
    m_route.failEnable = true;
    EXPECT_FALSE(run(m_core->connect(loopbackNode(), RouteMode::global)));
    EXPECT_EQ(m_core->lastError(), QStringLiteral("连接失败: networksetup is not available"));
    // The failed step is followed by switching off, since part of the change may already have been
    // made.
    EXPECT_EQ(m_route.calls.last(), QStringLiteral("off:%1").arg(m_core->socksPort()));
    EXPECT_FALSE(m_bindings.isCoreRunning());
    EXPECT_FALSE(m_core->isConnected());
    EXPECT_FALSE(m_core->currentNode().has_value());
    // Connected is announced only after the system proxy step, so listeners never hear of this
    // attempt.
    EXPECT_TRUE(m_events.empty());
    // No watchdog is left behind.
    advance(RustCore::kHealthCheckInterval * 2);
    EXPECT_TRUE(m_events.empty());
}

TEST_F(CoreLifecycle, ANodeTheCompilerCannotReadFailsTheConnect)
{
    ProxyNode node = loopbackNode();
    node.protocol = QStringLiteral("trojan");
    node.extra = util::Json{{"sni", 5}}; // a text parameter the Trojan builder reads, holding a number
    EXPECT_FALSE(run(m_core->connect(node, RouteMode::global)));
    ASSERT_TRUE(m_core->lastError().has_value());
    // The error met while the document is built does not escape from connect: it returns false and
    // keeps the text behind the same prefix as a failed proxy step.
    EXPECT_TRUE(m_core->lastError()->startsWith(QStringLiteral("连接失败: "))) << m_core->lastError()->toStdString();
    EXPECT_FALSE(m_bindings.isCoreRunning());
    EXPECT_FALSE(m_core->isConnected());
}

TEST_F(CoreLifecycle, HandsTheSkeinConfigurationToTheCoreBeforeTheStart)
{
    struct Case {
        util::Json slot;
        bool subscribed;
    };
    // A null counts as absent, so the second row goes on to skein_config_json. Blank text counts
    // as present, so the third row ends without a configuration although skein_config follows.
    const Case cases[] = {
        {util::Json{{"skein_config", {{"plan", "a"}}}}, true},
        {util::Json{{"skein", nullptr}, {"skein_config_json", "  {\"plan\":\"b\"}  "}}, true},
        {util::Json{{"skein", "   "}, {"skein_config", "{}"}}, false}, // the first present key decides
        {util::Json::object(), false},
    };
    for (const Case &c : cases) {
        m_core->setSubscriptionSlotReader([&] { return std::optional<util::Json>(c.slot); });
        ASSERT_TRUE(run(m_core->connect(loopbackNode(), RouteMode::global)));
        EXPECT_EQ(m_bindings.skeinStatus()->value("subscribed", false), c.subscribed) << c.slot.dump();
        ASSERT_TRUE(run(m_core->disconnect()));
    }
}

TEST(NormalizeSkeinConfig, TrimsTextsAndEncodesEverythingElse)
{
    // Text is only trimmed, while objects and arrays are written as compact JSON. Blank text and
    // null give no value.
    EXPECT_EQ(normalizeSkeinConfig(util::Json("  {\"a\":1} ")), QStringLiteral("{\"a\":1}"));
    EXPECT_FALSE(normalizeSkeinConfig(util::Json("   ")).has_value());
    EXPECT_EQ(normalizeSkeinConfig(util::Json{{"a", 1}}), QStringLiteral("{\"a\":1}"));
    EXPECT_EQ(normalizeSkeinConfig(util::Json::array({1, 2})), QStringLiteral("[1,2]"));
    EXPECT_FALSE(normalizeSkeinConfig(util::Json()).has_value());
    // The byte 0xff is not valid UTF-8, so the JSON library throws when it writes this array; the
    // caller gets no value instead of an exception.
    EXPECT_FALSE(normalizeSkeinConfig(util::Json::array({std::string("\xff")})).has_value());
}

TEST_F(CoreLifecycle, RecoversADesktopProxyLeftByAnEarlierRun)
{
    // An old error is set first, so that clearing it can be seen.
    m_core->setLastError(QStringLiteral("old"));
    run(m_core->recoverDesktopProxy());
    EXPECT_EQ(m_route.calls, QStringList{QStringLiteral("restore:21080")});
    EXPECT_FALSE(m_core->lastError().has_value());

    m_route.calls.clear();
    m_route.failRestore = true;
    m_core->setLastError(QStringLiteral("old"));
    run(m_core->recoverDesktopProxy());
    EXPECT_EQ(m_route.calls, (QStringList{QStringLiteral("restore:21080"), QStringLiteral("load"),
                                          QStringLiteral("disable:21090:21080"), QStringLiteral("clear")}));
    EXPECT_FALSE(m_core->lastError().has_value());

    // With the fallback failing too nothing is left to try, so the error reaches the caller.
    m_route.failFallback = true;
    EXPECT_THROW(run(m_core->recoverDesktopProxy()), std::runtime_error);
}

TEST_F(CoreLifecycle, TheWiredFacadeRefusesTunAndPassesEverythingElseOn)
{
    ProxyCoreService service(*m_core, StatsPollTiming::instance());
    shell::wireEngine(*m_core, service);
    m_core->setSystemRoute(&m_route);
    EXPECT_EQ(service.statsPollTiming().interval(), 500ms);
    EXPECT_EQ(service.statsPollTiming().tickFactor(), 0.5);

    preferences().setString(settings::SettingsService::kTunnelModeKey, QStringLiteral("tun"));
    test::runTask(settings::SettingsService::instance().loadSettings());
    // The refusal comes before the core is asked for anything: the route sees no call, and the
    // error text is the facade's own.
    EXPECT_FALSE(run(service.connectProxy(loopbackNode(), RouteMode::global)));
    EXPECT_EQ(service.lastError(), QString::fromLatin1(ProxyCoreService::kTunRefusalText));
    EXPECT_TRUE(m_route.calls.isEmpty());
    EXPECT_FALSE(service.isCoreConnected());

    preferences().setString(settings::SettingsService::kTunnelModeKey, QStringLiteral("system_proxy"));
    test::runTask(settings::SettingsService::instance().loadSettings());
    ASSERT_TRUE(run(service.connectProxy(loopbackNode(), RouteMode::global)));
    EXPECT_TRUE(service.isCoreConnected());
    EXPECT_EQ(service.queryTrafficRates().uploadMBps, 0.0);
    // Attached after the connect, so it counts the disconnect alone.
    QSignalSpy states(&service.tunnelStateStream(), &TunnelStateStream::stateChanged);
    ASSERT_TRUE(run(service.disconnectProxy()));
    EXPECT_EQ(states.count(), 1);
    EXPECT_FALSE(service.isCoreConnected());
    EXPECT_FALSE(service.queryAccessLog().has_value());
}

} // namespace
} // namespace solvane::engine
