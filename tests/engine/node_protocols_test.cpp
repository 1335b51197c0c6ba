// The stand-in core carrying traffic through real proxy servers on loopback:
// a node from a share link, compiled and started through the core service,
// with requests through its SOCKS and HTTP ports that only the server passes on.

#include "engine/core_fake_system_route.h"
#include "engine/outbound_builders.h"
#include "engine/proxy_core_service.h"
#include "engine/rust_core.h"
#include "engine/share_links.h"
#include "engine/vexcore_library.h"
#include "support/node_servers.h"
#include "support/test_env.h"
#include "util/json.h"

#include <gtest/gtest.h>

#include <set>

using namespace std::chrono_literals;

namespace solvane::engine {
namespace {

using test::LoopbackHttpServer;
using test::LoopbackServer;
using test::NodeServer;

// The servers are started with the first id. The second has the same form but is unknown to them,
// so it serves as the wrong secret.
constexpr const char *kUuid = "b831381d-6324-4d53-ad4f-8cda48b30811";
constexpr const char *kOtherUuid = "0f3c5e7a-1b2d-4c6e-8f90-a1b2c3d4e5f6";

// toBase64 without options uses the standard alphabet and pads with =, so the links built here
// rely on the parser accepting that form.
QString base64Url(const QString &text) { return QString::fromLatin1(text.toUtf8().toBase64()); }

// A vmess link is a JSON object in base64. The path stays in the object for tcp as well, while tls
// and sni are empty strings when TLS is off.
QString vmessLink(const NodeServer &server, const QString &uuid, const QString &network, bool tls,
                  const QString &cipher = QStringLiteral("auto"))
{
    // A braced list made up of pairs that start with a string becomes a JSON object, not an array.
    const util::Json body{{"v", "2"},       {"ps", "VM"},  {"add", "127.0.0.1"},          {"port", server.port()},
                          {"id", uuid.toStdString()},      {"aid", "0"},                  {"scy", cipher.toStdString()},
                          {"net", network.toStdString()},  {"type", "none"},              {"host", ""},
                          {"path", "/ray"},                {"tls", tls ? "tls" : ""},     {"sni", tls ? test::kNodeServerName : ""}};
    return QStringLiteral("vmess://") + base64Url(QString::fromStdString(body.dump()));
}

QString vlessLink(const NodeServer &server, const QString &uuid, const QString &network, bool tls)
{
    QString link = QStringLiteral("vless://%1@127.0.0.1:%2?encryption=none&type=%3").arg(uuid).arg(server.port()).arg(network);
    // The path is appended after the arg() calls: inside the template, the %2 of %2Fray would be
    // taken for the port's place marker.
    if (network == QLatin1String("ws"))
        link += QStringLiteral("&path=%2Fray");
    if (tls)
        link += QStringLiteral("&security=tls&sni=") + test::kNodeServerName;
    return link + QStringLiteral("#VL");
}

QString trojanLink(const NodeServer &server, const QString &password)
{
    // Each arg() call works on the result of the one before, so a password holding a percent sign
    // and a digit would be filled in by the next call. The secrets used here have none.
    return QStringLiteral("trojan://%1@127.0.0.1:%2?sni=%3#TR").arg(password).arg(server.port()).arg(test::kNodeServerName);
}

// Method and password are joined by a colon and encoded together, which also keeps their
// characters from clashing with the link's own separators.
QString shadowsocksLink(const NodeServer &server, const QString &method, const QString &password)
{
    return QStringLiteral("ss://%1@127.0.0.1:%2#SS").arg(base64Url(method + QLatin1Char(':') + password)).arg(server.port());
}

// One protocol and transport: how to start its server, and a link to it with
// the right or a wrong secret.
struct NodeCase {
    // Shown in failure traces, and also the key by which the wrong-secret test picks its cases: a
    // label changed here has to be changed there too, or that test skips the case without a word.
    const char *label;
    // A function and not a running server, so that building the list starts nothing and a server
    // lives just as long as the loop turn that uses it.
    std::function<std::unique_ptr<NodeServer>()> startServer;
    // Takes the started server because the port in the link is known only then.
    std::function<QString(const NodeServer &, bool rightSecret)> link;
};

NodeServer::V2rayOptions v2rayOptions(const char *protocol, const char *network, bool tls)
{
    NodeServer::V2rayOptions options;
    options.protocol = QLatin1String(protocol);
    options.uuid = QLatin1String(kUuid);
    options.network = QLatin1String(network);
    options.tls = tls;
    return options;
}

// Gives twelve cases: three Shadowsocks ciphers, one Trojan, seven pairings of V2Ray protocol and
// transport, and one more vmess case with a fixed cipher.
std::vector<NodeCase> nodeCases()
{
    std::vector<NodeCase> cases;
    // The lambdas copy the pointer, not the text. That holds because the names are string
    // literals, which outlive the list.
    for (const char *method : {"aes-128-gcm", "aes-256-gcm", "chacha20-ietf-poly1305"}) {
        cases.push_back({method, [method] { return NodeServer::shadowsocks(QLatin1String(method), "s3cret"); },
                         [method](const NodeServer &server, bool right) {
                             return shadowsocksLink(server, QLatin1String(method), right ? "s3cret" : "wrong");
                         }});
    }
    cases.push_back({"trojan tls", [] { return NodeServer::trojan("s3cret"); },
                     [](const NodeServer &server, bool right) { return trojanLink(server, right ? "s3cret" : "wrong"); }});
    struct V2rayCase {
        const char *label;
        const char *protocol;
        const char *network;
        bool tls;
    };
    static const V2rayCase v2rayCases[] = {
        {"vless tcp", "vless", "tcp", false}, {"vless tls", "vless", "tcp", true},  {"vless ws", "vless", "ws", false},
        {"vless ws tls", "vless", "ws", true}, {"vmess tcp", "vmess", "tcp", false}, {"vmess tls", "vmess", "tcp", true},
        {"vmess ws", "vmess", "ws", false},
    };
    // The row is captured by value, so the stored lambdas don't depend on the loop variable.
    for (const V2rayCase &c : v2rayCases) {
        cases.push_back({c.label, [c] { return NodeServer::v2ray(v2rayOptions(c.protocol, c.network, c.tls)); },
                         [c](const NodeServer &server, bool right) {
                             const QString uuid = QLatin1String(right ? kUuid : kOtherUuid);
                             return QLatin1String(c.protocol) == QLatin1String("vless")
                                 ? vlessLink(server, uuid, QLatin1String(c.network), c.tls)
                                 : vmessLink(server, uuid, QLatin1String(c.network), c.tls);
                         }});
    }
    // The server is set up as for "vmess tcp"; the link alone asks for another cipher than the
    // default auto.
    cases.push_back({"vmess chacha20", [] { return NodeServer::v2ray(v2rayOptions("vmess", "tcp", false)); },
                     [](const NodeServer &server, bool right) {
                         return vmessLink(server, QLatin1String(right ? kUuid : kOtherUuid), "tcp", false,
                                          QStringLiteral("chacha20-poly1305"));
                     }});
    return cases;
}

// Runs one service and one core through all cases of a test, so a case that connects has to
// disconnect before the next one starts. The service's time comes from a manual clock, which moves
// only while run() waits.
class NodeProtocols : public test::IsolatedEnvironment {
protected:
    // The test settings, the clock and the library are in place before the core and the service
    // are built on them. A failed ASSERT leaves this method early, with m_service still null.
    void SetUp() override
    {
        IsolatedEnvironment::SetUp();
        ASSERT_FALSE(test::testCertificates().caFile.isEmpty());
        test::setCoreTestSettings(m_probeTarget.port());
        platform::Clock::setInstance(&m_clock);
        ASSERT_TRUE(m_bindings.initializeFrom(QString::fromStdString(test::standInLibraryPath())));
        m_core = std::make_unique<RustCore>(m_bindings);
        m_core->setSystemRoute(&m_route);
        m_service = std::make_unique<ProxyCoreService>(*m_core, StatsPollTiming::instance());
    }

    void TearDown() override
    {
        // Null when SetUp stopped early. The disconnect comes first because run() needs both the
        // service and the manual clock.
        if (m_service)
            run(m_service->disconnectProxy());
        // The service was built on a reference to the core, so it goes first. The clock instance
        // is withdrawn before m_clock itself is destroyed with the fixture.
        m_service.reset();
        m_core.reset();
        platform::Clock::setInstance(nullptr);
        IsolatedEnvironment::TearDown();
    }

    // Drives a coroutine to its end from ordinary test code. The outcome lands in the locals
    // below, so they have to outlive the runner. When the wait runs out, the EXPECT fails and the
    // empty result becomes false.
    bool run(QCoro::Task<bool> &&task)
    {
        std::optional<bool> result;
        std::exception_ptr error;
        bool done = false;
        auto runner = test::detail::capture(std::move(task), result, error, done);
        // Every look at an unfinished task moves the manual clock on by 100 ms, since delays
        // measured on that clock would otherwise never run out.
        EXPECT_TRUE(test::waitUntil([&] {
            if (!done)
                m_clock.advance(100ms);
            return done;
        }, 30s));
        // Rethrown here so that an exception from the coroutine surfaces in the test that started
        // it.
        if (error)
            std::rethrow_exception(error);
        return result.value_or(false);
    }

    // A link that yields no node gives a default ProxyNode instead of a crash on first(). Tests
    // that depend on the parsing check that server is not empty.
    static ProxyNode nodeOf(const QString &link)
    {
        const NodeList nodes = parseShareLinks(link);
        return nodes.isEmpty() ? ProxyNode{} : nodes.first();
    }

    std::string viaSocks(const LoopbackHttpServer &target) const
    {
        // The port is asked of the core at the time of the call, so a connection has to be up.
        return test::httpGetViaSocks(static_cast<std::uint16_t>(m_core->socksPort()), "127.0.0.1", target.port(), "/s");
    }
    std::string viaHttp(const LoopbackHttpServer &target) const
    {
        // A request to an HTTP proxy names the whole URL. The path /h tells it apart from the /s
        // sent through SOCKS.
        return test::httpGetViaHttpProxy(static_cast<std::uint16_t>(m_core->httpPort()),
                                         "http://127.0.0.1:" + std::to_string(target.port()) + "/h");
    }
    // Hands the node's outbound straight to the library, so it works without the service being
    // connected. The library object is made on the first call and then kept for the whole process.
    static std::int64_t ping(const ProxyNode &node, std::chrono::milliseconds limit = 5s)
    {
        static const test::VexcoreLibrary library(test::standInLibraryPath());
        return library.ping(buildOutbound(node).dump(), static_cast<std::uint32_t>(limit.count()));
    }

    // Sends request and reads what comes back until the end or kShortWait.
    static std::string answerWithin(int fd, const std::string &request)
    {
        // Whole seconds only: 2s becomes {2, 0}, but a wait of 500ms would be cut to zero, which
        // for SO_RCVTIMEO means no limit at all. The limit applies to a single receive, not to the
        // whole answer.
        timeval limit{std::chrono::duration_cast<std::chrono::seconds>(kShortWait).count(), 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        test::sendAll(fd, request);
        return test::readToEnd(fd);
    }

    // Each kind of node in turn: its real server started, the core connected
    // through it and a SOCKS connection to 127.0.0.1:port handed to use.
    template <typename Use>
    void throughEveryNode(std::uint16_t port, Use use)
    {
        // A failed ASSERT in here returns from this helper, so the remaining nodes are skipped
        // while the calling test goes on. One inside use leaves just that lambda, and the loop
        // continues.
        for (const NodeCase &c : nodeCases()) {
            SCOPED_TRACE(c.label);
            const auto server = c.startServer();
            ASSERT_TRUE(server->running()) << server->log().toStdString();
            ASSERT_TRUE(run(m_service->connectProxy(nodeOf(c.link(*server, true)), RouteMode::global)));
            test::SocketFd fd = test::connectLoopback(static_cast<std::uint16_t>(m_core->socksPort()));
            ASSERT_EQ(test::socksConnect(fd.get(), "127.0.0.1", port), 0);
            use(fd.get());
            // The client's connection is closed before the disconnect, and the server stops last,
            // at the end of the loop turn.
            fd.reset();
            ASSERT_TRUE(run(m_service->disconnectProxy()));
        }
    }

    static constexpr std::chrono::milliseconds kShortWait = 2s;

    LoopbackHttpServer m_probeTarget;
    platform::ManualClock m_clock;
    RustFfiBindings m_bindings{CoreLibraryLocations{}};
    std::unique_ptr<RustCore> m_core;
    std::unique_ptr<ProxyCoreService> m_service;
    // Declared last and therefore destroyed first, which is why TearDown has to drop the core that
    // was given its address before the members go.
    test::FakeSystemRoute m_route;
};

TEST_F(NodeProtocols, TrafficReachesTheTargetOnlyThroughTheNodesServer)
{
    for (const NodeCase &c : nodeCases()) {
        SCOPED_TRACE(c.label);
        const auto server = c.startServer();
        ASSERT_TRUE(server->running()) << server->log().toStdString();
        // A fresh target for each case, so that its port in the server's log belongs to this case.
        LoopbackHttpServer target;
        const ProxyNode node = nodeOf(c.link(*server, true));
        ASSERT_FALSE(node.server.isEmpty());
        ASSERT_TRUE(run(m_service->connectProxy(node, RouteMode::global)))
            << m_service->lastError().value_or(QString()).toStdString();

        EXPECT_NE(viaSocks(target).find(LoopbackHttpServer::kGreeting), std::string::npos);
        EXPECT_NE(viaHttp(target).find(LoopbackHttpServer::kGreeting), std::string::npos);
        // The greeting alone would also arrive over a direct connection; the server's own record
        // of the destination shows the way taken. It is waited for because the log may lag behind
        // the answer.
        EXPECT_TRUE(test::waitUntil([&] { return server->sawDestination(target.port()); }))
            << server->log().toStdString();
        EXPECT_TRUE(m_core->queryAccessLog().value_or(QString()).contains(QStringLiteral("\"out\":\"p0\"")));
        EXPECT_GT(ping(node), 0);
        ASSERT_TRUE(run(m_service->disconnectProxy()));
    }
}

TEST_F(NodeProtocols, AWrongSecretFailsTheRequestInsteadOfGoingDirect)
{
    // Servers that refuse a secret may hold the connection open without an
    // answer, so each request waits a short while only.
    const std::set<std::string> oneOfEachProtocol = {"aes-256-gcm", "trojan tls", "vless tls", "vmess tcp"};
    for (const NodeCase &c : nodeCases()) {
        if (!oneOfEachProtocol.count(c.label))
            continue;
        SCOPED_TRACE(c.label);
        const auto server = c.startServer();
        ASSERT_TRUE(server->running()) << server->log().toStdString();
        LoopbackHttpServer target;
        const ProxyNode node = nodeOf(c.link(*server, false));
        // Connecting succeeds even with the wrong secret, as does the SOCKS handshake below, so
        // the refusal can be seen only in what happens to a request.
        ASSERT_TRUE(run(m_service->connectProxy(node, RouteMode::global)));

        test::SocketFd socks = test::connectLoopback(static_cast<std::uint16_t>(m_core->socksPort()));
        ASSERT_EQ(test::socksConnect(socks.get(), "127.0.0.1", target.port()), 0);
        // Looks for the absence of the greeting, so silence, a closed connection and an error
        // answer all pass.
        EXPECT_EQ(answerWithin(socks.get(), test::plainGet("/s", "127.0.0.1")).find(LoopbackHttpServer::kGreeting),
                  std::string::npos);
        test::SocketFd http = test::connectLoopback(static_cast<std::uint16_t>(m_core->httpPort()));
        const std::string url = "http://127.0.0.1:" + std::to_string(target.port()) + "/h";
        EXPECT_EQ(answerWithin(http.get(), "GET " + url + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                      .find(LoopbackHttpServer::kGreeting),
                  std::string::npos);
        // The decisive check: a core that fell back to a direct connection would have left a
        // request here, even if its answer got lost.
        EXPECT_TRUE(target.requestHeads().empty());
        EXPECT_LT(ping(node, kShortWait), 0);
        ASSERT_TRUE(run(m_service->disconnectProxy()));
    }
}

TEST_F(NodeProtocols, ALargeTransferCarriesEveryByteBothWaysAtOnce)
{
    // Random bytes sent while the echo comes back, so that both directions
    // are busy together and chunks never line up with the reads.
    const std::string sent = test::randomBytes(3 << 20, 7);
    const LoopbackServer echo(LoopbackServer::echo);
    throughEveryNode(echo.port(), [&](int fd) {
        const test::EchoRun run = test::sendWhileReadingTheEcho(fd, sent);
        EXPECT_TRUE(run.allSent);
        ASSERT_TRUE(run.allReceived);
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both 3 MiB strings on a
        // mismatch.
        EXPECT_TRUE(run.received == sent);
    });
}

TEST_F(NodeProtocols, ADestinationThatSpeaksFirstIsHeardWithoutAByteFromTheClient)
{
    // Static, so the lambdas can use it without a capture. sizeof counts the closing zero, hence
    // the - 1: 12 becomes the 11 bytes that are sent.
    static constexpr char kBanner[] = "220 ready\r\n";
    const LoopbackServer greeter([](int fd) {
        test::setIoTimeouts(fd);
        test::sendAll(fd, kBanner, sizeof kBanner - 1);
        // Holds the connection open until the client closes it or the timeout strikes, so the
        // banner has to get through without the end of the stream pushing it out.
        test::readToEnd(fd);
    });
    // The client sends nothing after the SOCKS handshake. A core that waited for its first bytes
    // before opening the way through the node would leave this read without a banner.
    throughEveryNode(greeter.port(), [&](int fd) {
        std::string banner(sizeof kBanner - 1, '\0');
        EXPECT_TRUE(test::readExact(fd, banner.data(), banner.size()));
        EXPECT_EQ(banner, kBanner);
    });
}

TEST_F(NodeProtocols, ANodeThatEndsTheConnectionUnansweredGetsTheClientAFailureAnswer)
{
    // Plays the node itself: it accepts and closes at once, so no protocol server is needed.
    const LoopbackServer closing(LoopbackServer::closeAtOnce);
    const QString port = QString::number(closing.port());
    const QString shadowsocks = QStringLiteral("ss://%1@127.0.0.1:%2#SS").arg(base64Url("aes-256-gcm:s3cret"), port);
    const QString trojan = QStringLiteral("trojan://s3cret@127.0.0.1:%1?sni=%2#TR").arg(port, test::kNodeServerName);
    const std::string target = "127.0.0.1:" + std::to_string(m_probeTarget.port());

    // A plain request is answered only once the node has answered.
    for (const QString &link : {shadowsocks, trojan}) {
        SCOPED_TRACE(link.toStdString());
        ASSERT_TRUE(run(m_service->connectProxy(nodeOf(link), RouteMode::global)));
        // rfind with position 0 matches at the start only, so 0 means that the answer begins with
        // this status.
        EXPECT_EQ(viaHttp(m_probeTarget).rfind("HTTP/1.1 502 ", 0), 0u);
        ASSERT_TRUE(run(m_service->disconnectProxy()));
    }

    // A tunnel is granted once the node is reached; a TLS node that ends the
    // connection has not been.
    ASSERT_TRUE(run(m_service->connectProxy(nodeOf(trojan), RouteMode::global)));
    test::SocketFd http = test::connectLoopback(static_cast<std::uint16_t>(m_core->httpPort()));
    EXPECT_EQ(answerWithin(http.get(), "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\n")
                  .rfind("HTTP/1.1 502 ", 0),
              0u);
    test::SocketFd socks = test::connectLoopback(static_cast<std::uint16_t>(m_core->socksPort()));
    // The SOCKS5 reply code for a general failure; 0 would mean that the tunnel was granted.
    constexpr int kGeneralFailure = 1;
    // The service is still connected when the test ends, and TearDown disconnects it.
    EXPECT_EQ(test::socksConnect(socks.get(), "127.0.0.1", m_probeTarget.port()), kGeneralFailure);
}

TEST_F(NodeProtocols, APingThroughADeadNodeIsNegative)
{
    const auto server = NodeServer::shadowsocks("aes-256-gcm", "s3cret");
    ASSERT_TRUE(server->running());
    const ProxyNode node = nodeOf(shadowsocksLink(*server, "aes-256-gcm", "s3cret"));
    // Shows first that such a node answers while its server runs, so the negative result below
    // comes from the missing server and not from the settings.
    ASSERT_GT(ping(node), 0);
    // The temporary server lives to the end of this statement, long enough for its port to be put
    // into the link.
    const ProxyNode dead = nodeOf(shadowsocksLink(*NodeServer::shadowsocks("aes-256-gcm", "s3cret"), "aes-256-gcm", "s3cret"));
    EXPECT_LT(ping(dead), 0); // its server has stopped again
}

TEST_F(NodeProtocols, ANodeTheCoreCannotCarryFailsTheConnectWithTheCoresText)
{
    struct Case {
        const char *link;
        const char *named;
    };
    // All of these links parse into a node with a server address; it is the core that turns them
    // down. The second text is what its message has to name.
    const Case cases[] = {
        {"hysteria2://pw@127.0.0.1:8443?sni=node.test#H", "Hysteria2"},
        {"tuic://b831381d-6324-4d53-ad4f-8cda48b30811:pw@127.0.0.1:8443#T", "TUIC"},
        {"vless://b831381d-6324-4d53-ad4f-8cda48b30811@127.0.0.1:443?security=reality&pbk=k&sni=node.test#R", "Reality"},
        {"vless://b831381d-6324-4d53-ad4f-8cda48b30811@127.0.0.1:443?type=grpc&serviceName=g#G", "grpc"},
        {"vless://b831381d-6324-4d53-ad4f-8cda48b30811@127.0.0.1:443?flow=xtls-rprx-vision&security=tls#F", "flow"},
        {"ss://cmM0LW1kNTpwdw==@127.0.0.1:8388#OLD", "rc4-md5"},
    };
    // A second way into the library that m_bindings loaded. The test relies on both seeing the
    // same last error.
    const test::VexcoreLibrary library(test::standInLibraryPath());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        const ProxyNode node = nodeOf(QLatin1String(c.link));
        ASSERT_FALSE(node.server.isEmpty());
        // No case needs a disconnect, because no connect succeeds.
        EXPECT_FALSE(run(m_service->connectProxy(node, RouteMode::global)));
        EXPECT_FALSE(m_core->isConnected());
        // Read before the ping below, which fails as well and could put another text in its place.
        const std::string text = library.lastError().value_or("");
        EXPECT_NE(text.find(c.named), std::string::npos) << text;
        EXPECT_NE(text.find("not supported"), std::string::npos) << text;
        EXPECT_LT(ping(node), 0);
    }
}

} // namespace
} // namespace solvane::engine
