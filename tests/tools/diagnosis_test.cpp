// Network diagnosis and the Wi-Fi check over a scripted interface probe, the
// fake DNS server and an echo peer on loopback HTTPS that answers, fails or
// hangs.
#include "http_test_peer.h"
#include "tools_test_env.h"

#include <QDateTime>
#include <QRegularExpression>

namespace solvane::tools {
namespace {

using namespace std::chrono_literals;

// From a block reserved for documentation, so it cannot be mistaken for the real public address of
// the machine running the test.
const QString kPublicAddress = QStringLiteral("203.0.113.7");

// How the public address service behaves: it sends the address, sends status 500, or leaves the
// client waiting for its own time limit.
enum class Echo { answers, fails, hangs };

// withEcho() points the tools at a loopback echo service and run() drives one tool to its end.
// Tests script the probe and the DNS server before calling run(), since the measurements are taken
// during it.
class DiagnosisTest : public test::HttpsToolsTest {
protected:
    ToolDependencies withEcho(Echo echo)
    {
        // The address is sent with a newline after it, while the expected results have none, so
        // the tool has to trim the body.
        const QJsonObject action = echo == Echo::answers ? test::replyWith(test::httpReply(200, kPublicAddress.toLatin1() + "\n"))
            : echo == Echo::fails                        ? test::replyWith(test::httpReply(500, "oops", QStringLiteral("Error")))
                                                         : test::hangConnection();
        echoPeer = test::HttpTestPeer::instance().listen({action}, QStringLiteral("server"));
        ToolDependencies deps = dependencies();
        // The port is known only once the peer listens, so the URL is built after that.
        deps.targets.publicIpEchoUrl = QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(echoPeer.port));
        return deps;
    }

    // Runs one tool; the clock moves only when something is meant to time out.
    QString run(NetworkToolsPageState &state, Tool tool, bool needsTime)
    {
        start(state.run(tool));
        const auto done = [&] { return !state.isRunning(tool); };
        // Without needsTime the fake clock stands still, which is what makes texts such as "0 ms"
        // and the exact diagnosis time predictable.
        EXPECT_TRUE(needsTime ? advanceUntil(done) : test::waitUntil(done));
        return state.result(tool);
    }

    // The listener of the latest withEcho() call; its id lets a test look up the connections that
    // reached it.
    test::HttpTestPeer::Listener echoPeer;
};

TEST_F(DiagnosisTest, FiveLinesFromTheProbeTheLookupAndTheEchoService)
{
    // Wi-Fi is listed twice but must be labelled once, at its first place.
    probe->types = {ConnectionType::wifi, ConnectionType::vpn, ConnectionType::wifi};
    probe->addresses = {QHostAddress(QStringLiteral("192.168.1.5")), QHostAddress(QStringLiteral("127.0.0.1")),
                        QHostAddress(QStringLiteral("10.0.0.2")), QHostAddress(QStringLiteral("169.254.9.9"))};
    dns.answerNames({{QStringLiteral("example.com"), {QStringLiteral("93.184.216.34"), QStringLiteral("93.184.216.34")}}});
    NetworkToolsPageState state(withEcho(Echo::answers));
    const QStringList lines = run(state, Tool::diagnosis, false).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 5) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Network type: Wi-Fi, VPN"));
    EXPECT_EQ(lines[1], QStringLiteral("Local IPv4: 10.0.0.2, 192.168.1.5"));
    EXPECT_EQ(lines[2], QStringLiteral("Public IP: 203.0.113.7"));
    EXPECT_EQ(lines[3], QStringLiteral("DNS test (example.com): 93.184.216.34, 93.184.216.34 (0 ms)")) << "repeats kept";
    // The clock has not moved since the run, so its present time is still the time the tool wrote.
    EXPECT_EQ(lines[4], QStringLiteral("Diagnosis time: ")
                            + QDateTime::fromMSecsSinceEpoch(clock.nowMs()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
}

TEST_F(DiagnosisTest, MissingValuesAndAFailedLookupBecomeText)
{
    // No DNS answers are scripted, so the lookup ends only at its 4000 ms limit. That is why both
    // rounds need the clock to move, even the one where the echo service fails at once.
    probe->types = {ConnectionType::none};
    for (const Echo echo : {Echo::fails, Echo::hangs}) {
        NetworkToolsPageState state(withEcho(echo));
        const QStringList lines = run(state, Tool::diagnosis, true).split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 5);
        EXPECT_EQ(lines[0], QStringLiteral("Network type: Not detected"));
        EXPECT_EQ(lines[1], QStringLiteral("Local IPv4: Not detected"));
        EXPECT_EQ(lines[2], QStringLiteral("Public IP: Fetch failed"));
        EXPECT_EQ(lines[3], QStringLiteral("DNS test (example.com): Failed (Lookup of example.com timed out after 4000 ms)"));
    }
}

TEST_F(DiagnosisTest, WifiCheckScoresTheMeasurements)
{
    struct Case {
        const char *label;
        QList<QHostAddress> addresses;
        Echo echo;
        bool dnsAnswers;
        const char *firstLine;
    };
    // A run starts from 100. Having addresses but no private one costs 30, giving 70; no DNS costs
    // 40 and no public address 20, giving 40. The empty address list of the last case costs
    // nothing by itself.
    const Case cases[] = {
        {"private address, all available", {QHostAddress(QStringLiteral("192.168.1.5"))}, Echo::answers, true,
         "Risk rating: Low Risk (100/100)"},
        {"shared address space only", {QHostAddress(QStringLiteral("100.64.0.2"))}, Echo::answers, true,
         "Risk rating: Medium Risk (70/100)"},
        {"nothing at all", {}, Echo::fails, false, "Risk rating: High Risk (40/100)"},
    };
    for (const Case &c : cases) {
        probe->types = {ConnectionType::wifi};
        probe->addresses = c.addresses;
        // Set anew for each case before its run. A refused lookup is answered at once with code 3,
        // a name error, so this test needs no moving clock even where DNS is down.
        dns.setResponder([&c](const QByteArray &query) -> QList<test::FakeDnsServer::Reply> {
            if (!c.dnsAnswers)
                return {{test::FakeDnsServer::replyTo(query, {}, 3)}};
            return {{test::FakeDnsServer::replyTo(query, {test::FakeDnsServer::aRecord(QStringLiteral("93.184.216.34"))})}};
        });
        NetworkToolsPageState state(withEcho(c.echo));
        const QStringList lines = run(state, Tool::wifiCheck, false).split(QLatin1Char('\n'));
        // The rating, three measurements, a blank line, the heading and four recommendations make
        // ten.
        ASSERT_EQ(lines.size(), 10) << c.label;
        EXPECT_EQ(lines[0], QString::fromLatin1(c.firstLine)) << c.label;
        // The full text is compared for the first case alone; the others differ in their
        // measurements and are checked by their rating.
        if (&c == &cases[0]) {
            EXPECT_EQ(lines.mid(1).join('\n'), QStringLiteral("Local address: 192.168.1.5\n"
                                                              "Public address: 203.0.113.7\n"
                                                              "DNS available: Yes\n"
                                                              "\n"
                                                              "Recommendations:\n"
                                                              "1. Avoid connecting to open public Wi-Fi\n"
                                                              "2. Enable proxy before visiting sensitive sites\n"
                                                              "3. Disable auto-join for unknown hotspots\n"
                                                              "4. Keep your system and apps updated"));
        }
    }
}

TEST_F(DiagnosisTest, WifiCheckOffWifiMeasuresNothing)
{
    probe->types = {ConnectionType::ethernet};
    NetworkToolsPageState state(withEcho(Echo::answers));
    EXPECT_EQ(run(state, Tool::wifiCheck, false),
              QStringLiteral("Current connection is not Wi-Fi.\nSwitch to Wi-Fi and run again."));
    // The result text alone would not show it: the tool has to look at the connection type before
    // it sends a query or contacts the echo service.
    EXPECT_TRUE(dns.queries().isEmpty());
    EXPECT_TRUE(test::HttpTestPeer::instance().connections(echoPeer.id).isEmpty());
}

TEST_F(DiagnosisTest, AProbeThatFailsEndsTheRunAndKeepsThePreviousResult)
{
    probe->failOnAsk = true;
    NetworkToolsPageState state(withEcho(Echo::answers));
    // No run has succeeded yet, so the placeholders are the previous result. Finding them
    // unchanged afterwards shows that the failed run wrote nothing over them.
    state.initToolPlaceholders();
    test::LogCapture log;
    for (const Tool tool : {Tool::diagnosis, Tool::wifiCheck}) {
        test::runTask(state.run(tool));
        // The running mark has to be cleared on failure too, or the tool would look busy for good.
        EXPECT_FALSE(state.isRunning(tool));
        EXPECT_EQ(state.result(tool), toolPlaceholder(tool));
    }
    EXPECT_TRUE(log.contains(QStringLiteral("[NetworkTools] Network Diagnosis failed: interface query refused")));
    EXPECT_TRUE(log.contains(QStringLiteral("[NetworkTools] Wi-Fi Security Check failed: interface query refused")));
}

} // namespace
} // namespace solvane::tools
