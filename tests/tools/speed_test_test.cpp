// The speed test against download sources on loopback HTTPS: a refusing and
// a partial source, a short body, a slow drip cut at the read limit, every
// source failing, and the download through the stand-in core's HTTP port.
#include "connection/latency_test.h"
#include "engine/proxy_core_service.h"
#include "engine/rust_core.h"
#include "http_test_peer.h"
#include "tools/speed_test.h"
#include "tools_test_env.h"
#include "support/node_servers.h"

#include <QRegularExpression>

namespace solvane::tools {
namespace {

using namespace std::chrono_literals;
using test::HttpTestPeer;

// Two halves make 524288 bytes, which is 0.50 MB at 1048576 bytes to the megabyte.
constexpr qint64 kHalfBody = 262'144;

// Gives the head alone. The caller appends the body, and the length must be that of the whole body
// even when it is sent in parts.
QString partialHead(qint64 length)
{
    return QStringLiteral("HTTP/1.1 206 Partial Content\r\nContent-Length: %1\r\nConnection: close\r\n\r\n").arg(length);
}

// withSources() starts the listeners and points the targets at them, and runQuick() plays one
// whole test against them. Both share the sources list, whose order is the order in which the
// speed test tries them.
class SpeedTestTest : public test::HttpsToolsTest {
protected:
    // The three sources, served by the peer with these actions.
    ToolDependencies withSources(const QJsonObject &measurement, const QJsonObject &cdnFile, const QJsonObject &testFile)
    {
        // Without this, a second call would append, and indexes 0 to 2 would still name the old
        // listeners.
        sources.clear();
        // Each source gets its own listener and port, so a test can tell which of them was
        // contacted.
        for (const QJsonObject &action : {measurement, cdnFile, testFile})
            sources << HttpTestPeer::instance().listen({action}, QStringLiteral("server"));
        ToolDependencies deps = dependencies();
        deps.targets.speedMeasurementUrl = QUrl(QStringLiteral("https://127.0.0.1:%1/__down").arg(sources[0].port));
        deps.targets.speedFileUrls = {QUrl(QStringLiteral("https://127.0.0.1:%1/100mb.test").arg(sources[1].port)),
                                      QUrl(QStringLiteral("https://127.0.0.1:%1/files/100Mb.dat").arg(sources[2].port))};
        // Short enough for the clock to pass in a test.
        deps.targets.speedProfiles[std::size_t(SpeedTestMode::quick)] = SpeedTestProfile{8'000'000, 200ms, 300ms};
        // In the shortened quick profile the test asks for 8000000 bytes, reads for at most 200 ms
        // and waits at most 300 ms for the response headers.
        return deps;
    }

    // Runs the speed test in quick mode, the clock moving a millisecond at a time.
    QString runQuick(ToolDependencies deps)
    {
        NetworkToolsPageState state(std::move(deps));
        state.selectSpeedMode(SpeedTestMode::quick);
        // Small steps keep the measured time close to the limits. With coarse ones a single step
        // could carry the elapsed time past the 0.3 s that the drip test allows.
        runAdvancing(state.runSpeedTest(), 1ms);
        EXPECT_FALSE(state.isRunning(Tool::speedTest));
        return state.result(Tool::speedTest);
    }

    // Rebuilds an address as the result prints it. For the measurement source the path must
    // include the query, since the report shows the full request URL.
    QString url(int source, const char *path) const
    {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(sources[source].port).arg(QLatin1String(path));
    }

    QList<HttpTestPeer::Listener> sources;
};

TEST_F(SpeedTestTest, ARefusedSourceGivesWayToAPartialOne)
{
    const QString half(kHalfBody, QLatin1Char('x'));
    // The first source refuses, the second sends its body in two halves 0.05 s apart, and the
    // third would hang if it were ever asked.
    const QString result = runQuick(withSources(test::replyWith(test::httpReply(404, "gone", QStringLiteral("Not Found"))),
                                                test::replyInTwoParts(partialHead(2 * kHalfBody) + half, 0.05, half),
                                                test::hangConnection()));
    const QStringList lines = result.split(QLatin1Char('\n'));
    // This is an assertion because the checks below index into the list and would read past its
    // end if lines were missing.
    ASSERT_EQ(lines.size(), 5) << result.toStdString();
    // The label keeps its 5 seconds although the profile was cut to 200 ms, so it is not derived
    // from the profile.
    EXPECT_EQ(lines[0], QStringLiteral("Mode: Quick (5s)"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Download speed: \\d+\\.\\d\\d Mbps$")).match(lines[1]).hasMatch()) << lines[1].toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("Downloaded data: 0.50 MB")) << "a body that ends before the read limit still counts";
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Elapsed: \\d+\\.\\d\\d s$")).match(lines[3]).hasMatch()) << lines[3].toStdString();
    EXPECT_EQ(lines[4], QStringLiteral("Target: ") + url(1, "/100mb.test"));

    // With no connection, value(0) yields an empty default, so the checks below fail with a
    // message instead of crashing.
    const QString asked = test::loggedRequest(HttpTestPeer::instance().waitForConnections(sources[0].id, 1).value(0));
    // The byte count in the query is the one set in the quick profile.
    EXPECT_TRUE(asked.startsWith(QStringLiteral("GET /__down?bytes=8000000 HTTP/1.1\r\n"))) << asked.toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral("User-Agent: Mozilla/5.0 Ostrel/2.1\r\n"), Qt::CaseInsensitive));
    EXPECT_TRUE(asked.contains(QStringLiteral("Accept: */*\r\n"), Qt::CaseInsensitive));
    EXPECT_TRUE(HttpTestPeer::instance().connections(sources[2].id).isEmpty()) << "the first success ends the loop";
}

TEST_F(SpeedTestTest, ASlowDripIsCutAtTheReadLimit)
{
    const QString chunk(4096, QLatin1Char('d'));
    // The full body is 4096 * 2000 = 8192000 bytes and would take about 20 seconds at one chunk
    // every 0.01 s. The read limit of 200 ms therefore always comes first.
    const QString result = runQuick(withSources(test::replyDripping(partialHead(4096 * 2000), chunk, 0.01, 2000),
                                                test::hangConnection(), test::hangConnection()));
    const QStringList lines = result.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 5) << result.toStdString();
    // Splitting "Elapsed: 0.21 s" at the spaces puts the number at index 1.
    const double seconds = lines[3].section(QLatin1Char(' '), 1, 1).toDouble();
    EXPECT_GE(seconds, 0.2) << lines[3].toStdString();
    EXPECT_LT(seconds, 0.3) << "stopped at the first chunk after the limit";
    EXPECT_EQ(lines[4], QStringLiteral("Target: ") + url(0, "/__down?bytes=8000000"));
    // 7.81 MB is what all 8192000 bytes would show, so any other figure means the download was cut
    // short.
    EXPECT_NE(lines[2], QStringLiteral("Downloaded data: 7.81 MB")) << "not read to the end";
}

TEST_F(SpeedTestTest, EverySourceFailingListsEachReason)
{
    // Each source fails in its own way: an error status, a success with an empty body, and
    // silence. The reasons must appear in the order the sources were tried.
    const QString result = runQuick(withSources(test::replyWith(test::httpReply(404, "gone", QStringLiteral("Not Found"))),
                                                test::replyWith(test::httpReply(200, "")), test::hangConnection()));
    EXPECT_EQ(result, QStringLiteral("Speed test failed: Exception: %1: Exception: Speed test request failed: 404 | "
                                     "%2: Exception: Insufficient data for speed test | "
                                     "%3: Exception: No response headers within 300 ms")
                          .arg(url(0, "/__down?bytes=8000000"), url(1, "/100mb.test"), url(2, "/files/100Mb.dat")));
}

// Adds a real connection through the core. The core and the latency service are process-wide, so
// whatever a test changes in them must be undone afterwards.
class SpeedTestThroughCoreTest : public SpeedTestTest {
protected:
    void TearDown() override
    {
        // Disconnecting needs the fixture's clock, so it has to come before the base TearDown,
        // which removes that clock. The empty continuation drops the bool, because runAdvancing()
        // takes a task without a value.
        if (core().isConnected())
            runAdvancing(engine::ProxyCoreService::instance().disconnectProxy().then([](bool) {}));
        // The listener is detached before the port is reset, so a late report from the core can't
        // overwrite the default.
        core().setHttpPortListener({});
        connection::LatencyTest::instance().setHttpProxyPort(connection::LatencyTest::kDefaultHttpProxyPort);
        SpeedTestTest::TearDown();
    }

    static engine::RustCore &core() { return engine::RustCore::instance(); }
};

TEST_F(SpeedTestThroughCoreTest, WhileConnectedTheDownloadGoesThroughTheCoresHttpPort)
{
    // As start-up wires it: the core tells the latency service its HTTP port.
    core().setHttpPortListener([](int port) { connection::LatencyTest::instance().setHttpProxyPort(port); });
    const auto server = test::NodeServer::shadowsocks(QStringLiteral("aes-128-gcm"), QStringLiteral("password"));
    ASSERT_TRUE(server->running());
    // The cipher and password must equal those the server was started with, or the download could
    // not pass through it.
    engine::ProxyNode node;
    node.name = QStringLiteral("Tokyo 01");
    node.server = QStringLiteral("127.0.0.1");
    node.port = server->port();
    node.protocol = QStringLiteral("shadowsocks");
    node.security = QStringLiteral("aes-128-gcm");
    node.credential = QStringLiteral("password");
    bool connected = false;
    // The callback writes to a local variable, which is sound because runAdvancing() normally
    // returns only after the task has ended.
    runAdvancing(engine::ProxyCoreService::instance().connectProxy(node, engine::RouteMode::global).then(
        [&connected](bool ok) { connected = ok; }));
    ASSERT_TRUE(connected);
    // Confirms that the listener set above passed the port on before the download depends on it.
    ASSERT_EQ(connection::LatencyTest::instance().httpProxyPort(), core().httpPort());

    const QString body(kHalfBody, QLatin1Char('c'));
    const QString result = runQuick(withSources(test::replyInTwoParts(partialHead(2 * kHalfBody) + body, 0.05, body),
                                                test::hangConnection(), test::hangConnection()));
    // A direct download would give the same line, so this shows only that the first source
    // succeeded.
    EXPECT_TRUE(result.endsWith(QStringLiteral("Target: ") + url(0, "/__down?bytes=8000000"))) << result.toStdString();
    const std::optional<QString> accessLog = engine::ProxyCoreService::instance().queryAccessLog();
    ASSERT_TRUE(accessLog.has_value());
    // This check proves the route: the source's port can be in the core's access log only if the
    // request went through the core.
    EXPECT_TRUE(accessLog->contains(QStringLiteral("127.0.0.1:%1").arg(sources[0].port))) << accessLog->toStdString();
}

} // namespace
} // namespace solvane::tools
