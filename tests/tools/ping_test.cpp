// Ping with the system's ping and its TCP fallback, and TCPing, against
// loopback listeners.
#include "iputils_output.h"
#include "support/fake_system_commands.h"
#include "tools_test_env.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>

namespace solvane::tools {
namespace {

using namespace std::chrono_literals;

// Long enough for a fake to start and say who it is on a busy machine.
constexpr std::chrono::milliseconds kPingKillLimit{3'000};

// A port on 127.0.0.1 that nothing listens on.
quint16 closedPort()
{
    // The system picks a free port. The server is destroyed on return and stops listening, so a
    // connection to the returned number is refused.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Each test gets one live TCP listener and a DNS answer for 127.0.0.1. The tests differ in what
// the ping command does and in which port the fallback is given.
class PingTest : public test::ToolsTest {
protected:
    void SetUp() override
    {
        // The base class goes first because it installs the manual clock that the runs in these
        // tests wait on.
        ToolsTest::SetUp();
        ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
        dns.answerNames({{QStringLiteral("127.0.0.1"), {QStringLiteral("127.0.0.1")}}});
    }

    // Starts from the shared dependencies and changes the fallback port alone. Passing the
    // listener's port makes the probes succeed, and passing closedPort() makes them fail.
    ToolDependencies loopbackTargets(quint16 fallbackPort)
    {
        ToolDependencies loopback = dependencies();
        loopback.targets.pingFallbackPort = fallbackPort;
        return loopback;
    }

    // A probe needs no more than a completed connection, so no test takes pending connections from
    // this server.
    QTcpServer listener;
};

TEST_F(PingTest, RealPingOfLoopbackGivesTheLatency)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ping")).isEmpty())
        GTEST_SKIP() << "ping is not installed";
    NetworkToolsPageState state(loopbackTargets(listener.serverPort()));
    // The spaces around the address must be trimmed: the texts expected below hold none.
    state.setPingHostInput(QStringLiteral(" 127.0.0.1 "));
    // start() keeps the task in the fixture instead of waiting for it, so the running state and
    // the interim text can be checked first.
    start(state.runPing());
    EXPECT_TRUE(state.isRunning(Tool::ping));
    EXPECT_EQ(state.result(Tool::ping), QStringLiteral("Ping 127.0.0.1 ..."));
    ASSERT_TRUE(test::waitUntil([&] { return !state.isRunning(Tool::ping); }, 20s));
    // The anchors and the mixed-case "Ping" rule out the fallback's report, which begins with
    // "PING" in capitals.
    static const QRegularExpression succeeded(QStringLiteral("^Ping 127\\.0\\.0\\.1 succeeded, latency: [0-9.]+ ms$"));
    EXPECT_TRUE(succeeded.match(state.result(Tool::ping)).hasMatch()) << state.result(Tool::ping).toStdString();
}

TEST_F(PingTest, WithoutATimeLineTheFallbackProbesTcpAndCountsTheLoss)
{
    test::FakeSystemCommands fake;
    fake.setState(QStringLiteral("ping"), {{"stdout", "PING 127.0.0.1: no reply\n"}, {"exit", 1}});
    // The number is kept because the listener is closed and reopened below and has to come back on
    // the port the run is already using.
    const quint16 port = listener.serverPort();
    NetworkToolsPageState state(loopbackTargets(port));
    state.setPingHostInput(QStringLiteral("127.0.0.1"));
    start(state.runPing());

    // The first probe is answered; the listener is away for the second only.
    ASSERT_TRUE(test::waitUntil([&] { return state.result(Tool::ping).contains(QStringLiteral("tcp_seq=0")); }));
    // The run asks for 4 echoes with a 2 second wait each. The "--" ends the options, so the host
    // can't be read as one.
    EXPECT_EQ(fake.calls(QStringLiteral("ping")), std::vector<std::string>{"-c 4 -W 2 -- 127.0.0.1"});
    EXPECT_TRUE(state.result(Tool::ping).startsWith(QStringLiteral("PING 127.0.0.1 (127.0.0.1): TCP/%1\ntcp_seq=0: time=").arg(port)));
    // The clock has not moved since the first probe, so the second is still waiting for its pause.
    // Closing the listener now makes exactly that probe fail.
    listener.close();
    // One pause releases one probe. A larger step could let the third probe start while the
    // listener is still closed.
    clock.advance(ToolTargets::kPingProbePause);
    ASSERT_TRUE(test::waitUntil([&] { return state.result(Tool::ping).contains(QStringLiteral("tcp_seq=1")); }));
    EXPECT_TRUE(state.result(Tool::ping).endsWith(QStringLiteral("tcp_seq=1: timeout")));
    // The listener has to be back before the clock moves again, or the third probe would be lost
    // too.
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, port));
    ASSERT_TRUE(advanceUntil([&] { return !state.isRunning(Tool::ping); }));

    // One of four probes is lost, which gives 3 received and 25% loss. The rtt line covers the
    // three answered probes, with whole milliseconds for min and max and one decimal for the
    // average.
    static const QRegularExpression expected(QStringLiteral(
        "^PING 127\\.0\\.0\\.1 \\(127\\.0\\.0\\.1\\): TCP/\\d+\n"
        "tcp_seq=0: time=(\\d+) ms\ntcp_seq=1: timeout\ntcp_seq=2: time=(\\d+) ms\ntcp_seq=3: time=(\\d+) ms\n"
        "--- 127\\.0\\.0\\.1 ping statistics ---\n"
        "4 packets transmitted, 3 received, 25% packet loss\n"
        "rtt min/avg/max = \\d+/\\d+\\.\\d/\\d+ ms$"));
    EXPECT_TRUE(expected.match(state.result(Tool::ping)).hasMatch()) << state.result(Tool::ping).toStdString();
}

TEST_F(PingTest, AHostThatAnsweredNoEchoGoesToTheFallbackNotToTheRunsLength)
{
    test::FakeSystemCommands fake;
    // The statistics line of iputils gives a time for the whole run even when no echo came back.
    // Reading that as a latency would turn this failure into a success.
    fake.setState(QStringLiteral("ping"), {{"stdout", test_output::kIputilsUnreachable}, {"exit", 1}});
    NetworkToolsPageState state(loopbackTargets(listener.serverPort()));
    state.setPingHostInput(QStringLiteral("127.0.0.1"));
    runAdvancing(state.runPing());

    const QString result = state.result(Tool::ping);
    EXPECT_FALSE(result.contains(QStringLiteral("succeeded"))) << result.toStdString();
    EXPECT_TRUE(result.startsWith(QStringLiteral("PING 127.0.0.1 (127.0.0.1): TCP/%1\n").arg(listener.serverPort())))
        << result.toStdString();
    // The listener stays open for the whole run, so the fallback loses nothing although the ping
    // command failed.
    EXPECT_TRUE(result.contains(QStringLiteral("4 packets transmitted, 4 received, 0% packet loss"))) << result.toStdString();
}

TEST_F(PingTest, AHangingPingIsKilledAtItsLimitAndTheFallbackRuns)
{
    test::FakeSystemCommands fake;
    fake.setState(QStringLiteral("ping"), {{"hang", true}});
    // With a closed port each fallback probe is refused. The report still calls such a probe a
    // timeout, as the check on tcp_seq=3 shows.
    ToolDependencies targets = loopbackTargets(closedPort());
    targets.targets.pingCommandLimit = kPingKillLimit;
    // The lookup finds nothing: the host stands in for the address.
    NetworkToolsPageState state(targets);
    state.setPingHostInput(QStringLiteral("unknown.test"));
    runAdvancing(state.runPing());

    // The fake records its process id in this file, which lets the test check the process itself
    // and not just the page's text.
    QFile pids(fake.stateDir() + QStringLiteral("/ping.pids"));
    ASSERT_TRUE(pids.open(QIODevice::ReadOnly));
    const qint64 pid = pids.readAll().trimmed().toLongLong();
    // A killed process can take a moment to disappear, so this waits instead of checking once.
    EXPECT_TRUE(test::waitUntil([&] { return !test::processAlive(pid); })) << "ping left running";
    const QString result = state.result(Tool::ping);
    EXPECT_TRUE(result.startsWith(QStringLiteral("PING unknown.test (unknown.test): TCP/"))) << result.toStdString();
    EXPECT_TRUE(result.contains(QStringLiteral("tcp_seq=3: timeout\n")));
    // With no probe answered there are no times to summarise, so the report has to stop at the
    // loss line.
    EXPECT_TRUE(result.endsWith(QStringLiteral("4 packets transmitted, 0 received, 100% packet loss"))) << "no rtt line";
}

TEST_F(PingTest, HostsThatAreNotNamesOrAddressesStartNothing)
{
    test::FakeSystemCommands fake;
    NetworkToolsPageState state(dependencies());
    // The cases are a leading dash that ping would read as an option, an inner space, a blank, and
    // a control character. The octal escape ends after three digits, so "y" stays a separate
    // letter.
    for (const char *host : {"-f", "a b", "   ", "x\001y"}) {
        state.setPingHostInput(QString::fromLatin1(host));
        test::runTask(state.runPing());
        EXPECT_FALSE(state.isRunning(Tool::ping)) << host;
        EXPECT_EQ(state.result(Tool::ping), QStringLiteral("Please enter hostname or IP")) << host;
    }
    // The list is read after all four hosts, so one launch for any of them fails the test.
    EXPECT_TRUE(fake.calls(QStringLiteral("ping")).empty());
}

TEST_F(PingTest, TcpingReportsItsThreeProbes)
{
    NetworkToolsPageState state(dependencies());
    state.setTcpingHostInput(QStringLiteral(" 127.0.0.1 "));
    // The port goes in as hexadecimal with a 0x prefix, so 40000 would be typed as 0x9c40. The
    // report must still show it in decimal.
    state.setTcpingPortInput(QStringLiteral("0x%1").arg(listener.serverPort(), 0, 16));
    runAdvancing(state.runTcping());
    static const QRegularExpression statistics(
        QStringLiteral("^Target: 127\\.0\\.0\\.1:%1\nSuccess: 3/3\nMin: \\d+ ms\nAvg: \\d+\\.\\d ms\nMax: \\d+ ms$")
            .arg(listener.serverPort()));
    EXPECT_TRUE(statistics.match(state.result(Tool::tcping)).hasMatch()) << state.result(Tool::tcping).toStdString();

    // The same page state runs again, so this also shows that a new result replaces the old one.
    state.setTcpingPortInput(QString::number(closedPort()));
    runAdvancing(state.runTcping());
    const QString failed = state.result(Tool::tcping);
    EXPECT_TRUE(failed.startsWith(QStringLiteral("TCPing failed: "))) << failed.toStdString();
    // Reasons are joined with " | ", so two separators mean three attempts.
    EXPECT_EQ(failed.count(QStringLiteral(" | ")), 2) << "every attempt's reason";
    EXPECT_TRUE(failed.contains(QStringLiteral("refused"), Qt::CaseInsensitive)) << failed.toStdString();
}

TEST_F(PingTest, TcpingWithABadHostOrPortOnlySaysSo)
{
    NetworkToolsPageState state(dependencies());
    // 0 and 65536 lie just outside the valid range of 1 to 65535. The last pair has a good port,
    // so the blank host alone must be enough for the refusal.
    const std::pair<const char *, const char *> inputs[] = {
        {"127.0.0.1", "0"}, {"127.0.0.1", "65536"}, {"127.0.0.1", ""}, {"127.0.0.1", "https"}, {"  ", "443"}};
    for (const auto &[host, port] : inputs) {
        state.setTcpingHostInput(QString::fromLatin1(host));
        state.setTcpingPortInput(QString::fromLatin1(port));
        test::runTask(state.runTcping());
        EXPECT_FALSE(state.isRunning(Tool::tcping)) << host << ":" << port;
        EXPECT_EQ(state.result(Tool::tcping), QStringLiteral("Please enter a valid host and port")) << port;
    }
}

} // namespace
} // namespace solvane::tools
