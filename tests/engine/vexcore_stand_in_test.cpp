// The stand-in core through its C interface: a document in, real loopback
// traffic through its SOCKS and HTTP inbounds.

#include "engine/vexcore_library.h"
#include "support/node_servers.h"

#include <nlohmann/json.hpp>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace solvane::test {
namespace {

// Drives the core library through its C interface: a test starts it with a compact document that
// names freshly chosen loopback ports, sends real socket traffic through them, and checks the
// replies, byte counters and access log. The library handle and the Shadowsocks node are
// function-local statics, so tests share one core, and a test that starts it has to end it before
// the next start. The fixture does this in its tear-down, while the plain tests end what they
// begin themselves. The hook tests load a separate variant build and so leave the shared core
// alone.
const VexcoreLibrary &standIn()
{
    // Opened on first use. The constructor throws when the library cannot be opened, and a static
    // whose initialisation threw is tried again on the next call. The class has no dlclose, so the
    // library stays loaded until the process exits.
    static const VexcoreLibrary library(standInLibraryPath());
    return library;
}

// The node every document here sends its traffic through: a real Shadowsocks
// server on loopback.
std::uint16_t nodePort()
{
    // Method and password have to equal the defaults of shadowsocksOutbound, because the tests
    // mostly pass it the port alone.
    static const auto server = NodeServer::shadowsocks(QStringLiteral("aes-128-gcm"), QStringLiteral("secret"));
    // Port 0 stands for a node that is not running; callers assert against it before they build a
    // document.
    return server->running() ? server->port() : 0;
}

// Holds the ports of the latest begin. A test that begins several times in a loop calls end itself
// between rounds, and the helpers then follow the new ports.
class StandInCore : public ::testing::Test {
protected:
    // Runs even after a failed ASSERT, so the next test finds a stopped core. Tests that already
    // ended the core are fine too, since a second end also answers 0.
    void TearDown() override { standIn().end(); }

    // An ASSERT leaves only the function it stands in. After a failed start the test is marked as
    // failed, but its body still goes on after the call.
    void begin(const std::string &rules = "[]")
    {
        ASSERT_NE(nodePort(), 0);
        m_socksPort = unusedLoopbackPort();
        m_httpPort = unusedLoopbackPort();
        // The error text is fetched only when the assertion fails, as the streamed part is not
        // evaluated otherwise.
        ASSERT_EQ(standIn().begin(compactConfig(m_socksPort, m_httpPort, rules, shadowsocksOutbound(nodePort()))), 0)
            << standIn().lastError().value_or("");
        // State 1 means running; after end the state is 0.
        ASSERT_EQ(standIn().state(), 1);
    }

    // Answers the SOCKS reply code, or -1 when no connection or no complete exchange came about.
    // The socket closes on return, so this tests how a request is answered and carries no payload.
    int socksReplyFor(const std::string &host, std::uint16_t port) const
    {
        SocketFd fd = connectLoopback(m_socksPort);
        return fd.valid() ? socksConnect(fd.get(), host, port) : -1;
    }

    // A missing log becomes JSON null, whose size is 0 and which counts as empty, so callers can
    // treat it like a log without entries.
    nlohmann::json accessLog() const { return nlohmann::json::parse(standIn().accessLog().value_or("null")); }

    std::uint16_t m_socksPort = 0;
    std::uint16_t m_httpPort = 0;
};

bool loopbackV6Available()
{
    // A machine can create IPv6 sockets and still have no ::1 address, so the bind decides. Port 0
    // lets the kernel pick a free one.
    SocketFd fd(::socket(AF_INET6, SOCK_STREAM, 0));
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    return fd.valid() && ::bind(fd.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
}

TEST_F(StandInCore, CarriesHttpThroughEveryKindOfSocksTarget)
{
    LoopbackHttpServer server4("127.0.0.1");
    ASSERT_TRUE(server4.listening());
    begin();
    struct Case {
        std::string host;
        std::string expectedDest;
    };
    // The order matters: requests are made one after another in this order, and the log is
    // compared with the cases by index.
    std::vector<Case> cases = {
        {"127.0.0.1", "127.0.0.1:" + std::to_string(server4.port())},
        {"localhost", "localhost:" + std::to_string(server4.port())},
    };
    std::unique_ptr<LoopbackHttpServer> server6;
    if (loopbackV6Available()) {
        server6 = std::make_unique<LoopbackHttpServer>("::1");
        // The log puts an IPv6 address in brackets, which keeps its colons apart from the one
        // before the port.
        cases.push_back({"::1", "[::1]:" + std::to_string(server6->port())});
    }
    for (const Case &c : cases) {
        // The ::1 case exists only if server6 was created, so the pointer is not null here.
        const std::uint16_t port = c.host == "::1" ? server6->port() : server4.port();
        const std::string response = httpGetViaSocks(m_socksPort, c.host, port, "/hello");
        EXPECT_NE(response.find("200 OK"), std::string::npos) << c.host;
        EXPECT_NE(response.find(LoopbackHttpServer::kGreeting), std::string::npos) << c.host;
    }
    const nlohmann::json log = accessLog();
    ASSERT_EQ(log.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(log[i]["dest"], cases[i].expectedDest);
        EXPECT_EQ(log[i]["out"], "p0");
        EXPECT_TRUE(log[i]["ts"].is_number_integer());
    }
}

TEST_F(StandInCore, HttpInboundForwardsAbsoluteUrlsAndTunnelsConnect)
{
    LoopbackHttpServer server;
    begin();
    const std::string authority = "127.0.0.1:" + std::to_string(server.port());

    const std::string forwarded = httpGetViaHttpProxy(m_httpPort, "http://" + authority + "/page?q=1");
    EXPECT_NE(forwarded.find("200 OK"), std::string::npos);
    EXPECT_NE(forwarded.find(LoopbackHttpServer::kGreeting), std::string::npos);
    // The server stores a head before it sends its answer, so once the response has been read the
    // head is certain to be there.
    ASSERT_EQ(server.requestHeads().size(), 1u);
    const std::string head = server.requestHeads().front();
    // Origin form upstream, no proxy headers, one request per connection.
    EXPECT_EQ(head.rfind("GET /page?q=1 HTTP/1.1\r\n", 0), 0u) << head;
    // The client did send a Proxy-Connection header, so its absence shows that the core removed
    // it.
    EXPECT_EQ(head.find("Proxy-Connection"), std::string::npos);
    // The client sent no Connection header of its own; this one was added on the way.
    EXPECT_NE(head.find("Connection: close"), std::string::npos);

    SocketFd tunnel = connectLoopback(m_httpPort);
    ASSERT_TRUE(sendAll(tunnel.get(), "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n"));
    // readHead takes one byte at a time and stops at the blank line, so it cannot swallow bytes
    // that belong to the tunnel.
    EXPECT_EQ(readHead(tunnel.get()).rfind("HTTP/1.1 200", 0), 0u);
    ASSERT_TRUE(sendAll(tunnel.get(), plainGet("/tunnelled", authority)));
    EXPECT_NE(readToEnd(tunnel.get()).find(LoopbackHttpServer::kGreeting), std::string::npos);
    // One entry for the forwarded request and one for the tunnel.
    EXPECT_EQ(accessLog().size(), 2u);
}

TEST_F(StandInCore, CountsBytesEachWay)
{
    LoopbackHttpServer server;
    begin();
    // More than one server chunk: 300,000 bytes go out as four parts of 65,536 and a last one of
    // 37,856.
    constexpr std::size_t kBody = 300'000;
    const std::string response = httpGetViaSocks(m_socksPort, "127.0.0.1", server.port(), "/bytes/" + std::to_string(kBody));
    ASSERT_GT(response.size(), kBody);
    // The count covers the whole HTTP response, head included, but not the core's own SOCKS
    // replies.
    EXPECT_EQ(standIn().downloaded(), static_cast<std::int64_t>(response.size()));
    // The request is rebuilt with the same path and Host value that httpGetViaSocks used, as a
    // difference of one character would change the expected count. The SOCKS greeting and CONNECT
    // request are not part of it.
    EXPECT_EQ(standIn().uploaded(),
              static_cast<std::int64_t>(plainGet("/bytes/" + std::to_string(kBody),
                                                 "127.0.0.1:" + std::to_string(server.port())).size()));
}

TEST_F(StandInCore, CarriesEveryByteBothWaysAtOnceAndCountsThemExactly)
{
    // Straight to the destination the sockets hand the bytes on inside the
    // kernel; through the node they are decoded and copied: either way every
    // byte arrives, in order, counted once.
    constexpr std::size_t kSize = 3 << 20;
    const std::string sent = randomBytes(kSize, 11);
    // Serves one connection at a time, so the first route's connection has to end before the
    // second route gets an echo.
    const LoopbackServer echo(LoopbackServer::echo);
    struct Case {
        const char *route;
        const char *rules;
    };
    const Case cases[] = {
        {"direct", R"([{"tp":"f","ip":["127.0.0.0/8"],"ot":"d0"}])"},
        {"through the node", "[]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.route);
        begin(c.rules);
        SocketFd fd = connectLoopback(m_socksPort);
        ASSERT_EQ(socksConnect(fd.get(), "127.0.0.1", echo.port()), 0);
        // Sending and reading have to overlap. If all 3 MiB were sent first, the unread echo could
        // fill the socket buffers and block both sides.
        const EchoRun run = sendWhileReadingTheEcho(fd.get(), sent);
        EXPECT_TRUE(run.allSent);
        ASSERT_TRUE(run.allReceived);
        // Compared as a bool, since a failed EXPECT_EQ would print both 3 MiB strings.
        EXPECT_TRUE(run.received == sent);
        // The end of the upload reaches the echo, and its end comes back.
        ::shutdown(fd.get(), SHUT_WR);
        char byte = 0;
        // 0 is an orderly end of the stream; a reset or a timeout would give -1.
        EXPECT_EQ(::recv(fd.get(), &byte, 1, 0), 0);
        EXPECT_EQ(standIn().uploaded(), static_cast<std::int64_t>(kSize));
        EXPECT_EQ(standIn().downloaded(), static_cast<std::int64_t>(kSize));
        // The next round needs a stopped core. It also expects kSize again, not twice kSize, so
        // the counters have to start from zero with each begin.
        standIn().end();
    }
}

TEST_F(StandInCore, ADirectConnectionThatBreaksOffEndsAloneAndUnansweredRequestsGetA502)
{
    LoopbackHttpServer server;
    const LoopbackServer closing(LoopbackServer::closeAtOnce);
    begin(R"([{"tp":"f","ip":["127.0.0.0/8"],"ot":"d0"}])");

    // The client hangs up early in a long download, with bytes still unread.
    SocketFd early = connectLoopback(m_socksPort);
    ASSERT_EQ(socksConnect(early.get(), "127.0.0.1", server.port()), 0);
    // 256 MiB is far more than the socket buffers hold, so the server is still sending when the
    // client leaves.
    ASSERT_TRUE(sendAll(early.get(), plainGet("/bytes/" + std::to_string(256 << 20), "127.0.0.1")));
    char start[64 * 1024];
    // Having read 64 KiB proves that the relay is under way before it is broken off.
    ASSERT_TRUE(readExact(early.get(), start, sizeof start));
    // On Linux, closing a socket with unread data resets the connection, so the core meets an
    // error here and not a normal end.
    early.reset();

    // A destination that ends the connection before its first byte.
    SocketFd http = connectLoopback(m_httpPort);
    ASSERT_TRUE(sendAll(http.get(), "GET http://127.0.0.1:" + std::to_string(closing.port()) + "/ HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(readToEnd(http.get()).rfind("HTTP/1.1 502 ", 0), 0u);

    // The server is free again once the core has let go of the abandoned
    // download, and the core serves on.
    EXPECT_NE(httpGetViaSocks(m_socksPort, "127.0.0.1", server.port(), "/").find(LoopbackHttpServer::kGreeting),
              std::string::npos);
    EXPECT_EQ(standIn().state(), 1);
}

TEST_F(StandInCore, RoutesByTheDocumentsRules)
{
    LoopbackHttpServer server;
    const bool v6 = loopbackV6Available();
    struct Case {
        const char *rules;
        const char *host;
        bool blocked;
    };
    const Case cases[] = {
        {R"([{"tp":"f","do":["domain:localhost"],"ot":"x0"}])", "localhost", true},
        {R"([{"tp":"f","do":["domain:host"],"ot":"x0"}])", "localhost", false}, // suffix on label boundaries
        {R"([{"tp":"f","do":["full:local"],"ot":"x0"}])", "localhost", false},
        {R"([{"tp":"f","do":["keyword:calho"],"ot":"x0"}])", "localhost", true},
        {R"([{"tp":"f","ip":["geoip:private"],"ot":"x0"}])", "127.0.0.1", true},
        {R"([{"tp":"f","ip":["10.0.0.0/8","geoip:cn"],"ot":"x0"}])", "127.0.0.1", false},
        {R"([{"tp":"f","ip":["127.0.0.1"],"ot":"d0"},{"tp":"f","ip":["127.0.0.0/8"],"ot":"x0"}])", "127.0.0.1", false},
        {R"([{"tp":"f","ip":["::1/128"],"ot":"x0"}])", "::1", true},
        {R"([{"tp":"f","do":["domain:localhost"],"ot":"x0"}])", "127.0.0.1", false}, // names never match addresses
    };
    for (const Case &c : cases) {
        if (std::string(c.host) == "::1" && !v6)
            continue;
        begin(c.rules);
        const int reply = socksReplyFor(c.host, server.port());
        // A refused connect (5) is fine for ::1 where nothing listens: it was not blocked.
        if (c.blocked)
            EXPECT_EQ(reply, 2) << c.rules << " " << c.host;
        else
            EXPECT_NE(reply, 2) << c.rules << " " << c.host;
        const nlohmann::json log = accessLog();
        ASSERT_EQ(log.size(), 1u);
        // The log names the outbound for blocked requests too, so the routing decision is checked
        // apart from the SOCKS reply.
        EXPECT_EQ(log[0]["out"] == "x0", c.blocked) << c.rules;
        standIn().end();
    }
}

TEST_F(StandInCore, BlockedAndUnreachableRequestsAreRefusedPerProtocol)
{
    LoopbackHttpServer server;
    const std::uint16_t closedPort = unusedLoopbackPort();
    // A connection through a node is answered before the node reaches the
    // destination; the refusal codes are those of a direct connection.
    begin(R"([{"tp":"f","do":["domain:blocked.test"],"ot":"x0"},{"tp":"f","ip":["127.0.0.1"],"ot":"d0"}])");

    EXPECT_EQ(socksReplyFor("blocked.test", 80), 2);
    EXPECT_EQ(socksReplyFor("127.0.0.1", closedPort), 5);
    SocketFd udp = connectLoopback(m_socksPort);
    const unsigned char greeting[] = {5, 1, 0};
    const unsigned char associate[] = {5, 3, 0, 1, 127, 0, 0, 1, 0, 53};
    unsigned char reply[12] = {};
    ASSERT_TRUE(sendAll(udp.get(), greeting, 3) && readExact(udp.get(), reply, 2));
    ASSERT_TRUE(sendAll(udp.get(), associate, sizeof associate) && readExact(udp.get(), reply, 10));
    // Reply 7 means that the command is not supported.
    EXPECT_EQ(reply[1], 7);

    // The first 12 characters hold the version and the status code. An empty response gives an
    // empty string, which fails the comparison without throwing.
    const auto status = [&](const std::string &request) {
        SocketFd fd = connectLoopback(m_httpPort);
        sendAll(fd.get(), request);
        return readToEnd(fd.get()).substr(0, 12);
    };
    EXPECT_EQ(status("GET http://blocked.test/ HTTP/1.1\r\n\r\n"), "HTTP/1.1 403");
    EXPECT_EQ(status("GET http://127.0.0.1:" + std::to_string(closedPort) + "/ HTTP/1.1\r\n\r\n"), "HTTP/1.1 502");
    EXPECT_EQ(status("GET / HTTP/1.1\r\nHost: x\r\n\r\n"), "HTTP/1.1 400");
    EXPECT_EQ(status("CONNECT no-port HTTP/1.1\r\n\r\n"), "HTTP/1.1 400");
    // Exactly the head limit and no end of head: nothing is left unread.
    std::string endless = "GET http://x/ HTTP/1.1\r\nX: ";
    // Filled up to 65,536 bytes with no blank line. Were there more, the core could close with
    // bytes unread, and the resulting reset could destroy the 431 before the client reads it.
    endless.resize(64 * 1024, 'a');
    EXPECT_EQ(status(endless), "HTTP/1.1 431");
}

TEST_F(StandInCore, RefusesDestinationNamesNoNodeProtocolCanCarry)
{
    // The node protocols give a name's size one byte: a longer name would
    // reach the node as another destination, so it never leaves the core.
    begin();
    const std::string longest = std::string(251, 'a') + ".com";
    // 256 characters do not fit the length byte of a SOCKS request either, so this name is tried
    // through the HTTP inbound only.
    const std::string tooLong = "a" + longest;
    ASSERT_EQ(longest.size(), 255u);

    // An empty name, and one whose NUL would end it for the resolver at
    // "::" while the rules see all of it.
    const std::string emptyName("\x05\x01\x00\x03\x00\x00\x50", 7);
    // The explicit length keeps the bytes after the embedded NUL. The name has 2 + 1 + 4 = 7
    // bytes, and with 5 bytes before it and 2 for port 80 the request has 14.
    const std::string nulName("\x05\x01\x00\x03\x07::\x00x.io\x00\x50", 14);
    for (const std::string &request : {emptyName, nulName}) {
        SocketFd fd = connectLoopback(m_socksPort);
        unsigned char reply[10] = {};
        ASSERT_TRUE(sendAll(fd.get(), std::string("\x05\x01\x00", 3)) && readExact(fd.get(), reply, 2));
        ASSERT_TRUE(sendAll(fd.get(), request) && readExact(fd.get(), reply, 10));
        EXPECT_EQ(reply[1], 4); // host unreachable
    }

    const auto status = [&](const std::string &request) {
        SocketFd fd = connectLoopback(m_httpPort);
        sendAll(fd.get(), request);
        return readToEnd(fd.get()).substr(0, 12);
    };
    EXPECT_EQ(status("CONNECT " + tooLong + ":443 HTTP/1.1\r\n\r\n"), "HTTP/1.1 502");
    EXPECT_EQ(status("GET http://" + tooLong + "/ HTTP/1.1\r\n\r\n"), "HTTP/1.1 502");
    // Refused names leave no entry. This is checked before the valid request, whose entry is then
    // the only one.
    EXPECT_TRUE(accessLog().empty());

    // The longest name goes to the node as it is.
    EXPECT_EQ(socksReplyFor(longest, 80), 0);
    const nlohmann::json log = accessLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["dest"], longest + ":80");
}

TEST_F(StandInCore, AccessLogKeepsOnlyTheNewestEntries)
{
    begin(R"([{"tp":"f","do":["keyword:"],"ot":"x0"}])");
    // Five more than the log keeps: host0 to host4 drop out, which leaves host5 to host1004.
    constexpr int kRequests = 1005;
    for (int i = 0; i < kRequests; ++i)
        ASSERT_EQ(socksReplyFor("host" + std::to_string(i) + ".test", 80), 2);
    const nlohmann::json log = accessLog();
    ASSERT_EQ(log.size(), 1000u);
    EXPECT_EQ(log.front()["dest"], "host5.test:80");
    EXPECT_EQ(log.back()["dest"], "host1004.test:80");
}

TEST_F(StandInCore, RejectsBadDocumentsWithATextAndKeepsNothingRunning)
{
    const std::uint16_t port = unusedLoopbackPort();
    // The node outbound keeps its default port, where this test starts no server; the documents
    // are refused without one.
    const std::string valid = compactConfig(port, unusedLoopbackPort());
    // Changes the first occurrence only. If the text to replace is missing, replace throws, so a
    // changed compactConfig cannot quietly leave a document valid.
    const auto replaced = [&](const std::string &from, const std::string &to) {
        std::string text = valid;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string documents[] = {
        "not json",
        "[]",
        replaced(R"("I":[)", R"("X":[)"),
        replaced(R"("p":)" + std::to_string(port), R"("p":0)"),
        replaced(R"("c":"b1")", R"("c":"b9")"),
        replaced(R"("t":"p0")", R"("t":7)"),
        replaced(R"("rl":[])", R"("rl":[{"tp":"f","ip":["1.1.1.1"],"ot":"nowhere"}])"),
    };
    for (const std::string &document : documents) {
        // 2 is the answer for a refused document; a port that cannot be opened gives 3.
        EXPECT_EQ(standIn().begin(document), 2) << document;
        EXPECT_FALSE(standIn().lastError().value_or("").empty()) << document;
        EXPECT_NE(standIn().state(), 1);
        // The port is the SOCKS port of the valid document, so a listener opened before the
        // document was refused would show up here.
        EXPECT_FALSE(connectLoopback(port).valid());
    }
}

TEST_F(StandInCore, PortInUseFailsAndLeavesNoListenerBehind)
{
    // Holds the port given to the HTTP inbound, the second in the document, while the SOCKS port
    // is free. The SOCKS listener must not outlive the failed start.
    LoopbackHttpServer occupant;
    const std::uint16_t socksPort = unusedLoopbackPort();
    EXPECT_EQ(standIn().begin(compactConfig(socksPort, occupant.port())), 3);
    EXPECT_NE(standIn().lastError().value_or("").find(std::to_string(occupant.port())), std::string::npos);
    EXPECT_NE(standIn().state(), 1);
    EXPECT_FALSE(connectLoopback(socksPort).valid());
}

TEST_F(StandInCore, StopsCleanlyEvenTwiceAndCanStartAgain)
{
    LoopbackHttpServer server;
    begin();
    // A connection still open when the core stops must not hold it up.
    SocketFd idle = connectLoopback(m_socksPort);
    ASSERT_EQ(socksConnect(idle.get(), "127.0.0.1", server.port()), 0);
    EXPECT_EQ(standIn().end(), 0);
    EXPECT_EQ(standIn().end(), 0);
    EXPECT_EQ(standIn().state(), 0);
    EXPECT_FALSE(connectLoopback(m_socksPort).valid());
    // The open client sees its connection end without having received a byte.
    EXPECT_EQ(readToEnd(idle.get()), "");

    // Starts again on new ports, and the request below shows that the core really serves after a
    // stop.
    begin();
    EXPECT_NE(httpGetViaSocks(m_socksPort, "127.0.0.1", server.port(), "/").find("200 OK"), std::string::npos);
}

TEST_F(StandInCore, SetupPreparesTheLogFolder)
{
    QTemporaryDir dir;
    ASSERT_EQ(standIn().setup(dir.path().toStdString()), 0);
    EXPECT_TRUE(std::filesystem::exists(dir.path().toStdString() + "/logs/vexcore.log"));
    // An empty folder path is refused with a nonzero code.
    EXPECT_NE(standIn().setup(""), 0);
}

TEST(StandInPing, MeasuresTheFirstAnswerOfTheProbeTargetThroughTheNode)
{
    LoopbackHttpServer probeTarget;
    // Set before the ping, since the checks below expect the probe request to arrive at this
    // server.
    setCoreTestSettings(probeTarget.port());
    ASSERT_NE(nodePort(), 0);
    const std::int64_t ms = standIn().ping(shadowsocksOutbound(nodePort()), 5000);
    // Negative values mean failure, and even a very quick loopback answer has to count as more
    // than 0.
    EXPECT_GT(ms, 0);
    EXPECT_LT(ms, 5000);
    ASSERT_EQ(probeTarget.requestHeads().size(), 1u);
    EXPECT_EQ(probeTarget.requestHeads().front().rfind("GET /generate_204 HTTP/1.1\r\n", 0), 0u);

    const std::string closed = std::to_string(unusedLoopbackPort());
    // Covers ports where nothing listens, a wrong password, outbounds with missing parts, text
    // that is not JSON, and port 70000, which is beyond 65535.
    const std::string failing[] = {
        shadowsocksOutbound(unusedLoopbackPort()),
        shadowsocksOutbound(nodePort(), "aes-128-gcm", "wrong"),
        R"({"c":"a5","s":{"v":2,"a":"127.0.0.1","p":)" + closed + "}}",
        R"({"c":"corvid","s":{"address":"localhost","port":)" + closed + "}}",
        R"({"c":"a6","s":{"pr":[{"ep":"127.0.0.1:)" + closed + R"("}]}})",
        "{}",
        "not json",
        R"({"c":"a4","s":{"sv":[{"a":"127.0.0.1","p":70000}]}})",
    };
    for (const std::string &outbound : failing)
        EXPECT_LT(standIn().ping(outbound, 2000), 0) << outbound;
}

TEST(StandInPing, IsSafeBesideStartsAndStopsOnOtherThreads)
{
    LoopbackHttpServer probeTarget;
    setCoreTestSettings(probeTarget.port());
    ASSERT_NE(nodePort(), 0);
    // Built before the threads start and only read by them; ping makes its own copy because the C
    // function takes a writable buffer.
    const std::string outbound = shadowsocksOutbound(nodePort());
    std::atomic<int> failures{0};
    std::vector<std::thread> pingers;
    for (int t = 0; t < 4; ++t) {
        pingers.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                if (standIn().ping(outbound, 5000) < 0)
                    ++failures;
            }
        });
    }
    // Ten starts and stops run beside 4 x 20 = 80 pings, none of which may fail because of them.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(standIn().begin(compactConfig(unusedLoopbackPort(), unusedLoopbackPort())), 0);
        standIn().end();
    }
    // The threads use local variables by reference, so they have to be joined before the count is
    // read and the test returns.
    for (auto &pinger : pingers)
        pinger.join();
    EXPECT_EQ(failures, 0);
}

TEST(StandInTestHook, HaltClosesTheListenersAndLeavesTheRunningState)
{
    // Loaded from its own path and outside the fixture, so this test has to end the core itself.
    const VexcoreLibrary hooks(variantLibraryPath("test_hooks"));
    const std::uint16_t socksPort = unusedLoopbackPort();
    ASSERT_EQ(hooks.begin(compactConfig(socksPort, unusedLoopbackPort())), 0);
    ASSERT_TRUE(connectLoopback(socksPort).valid());
    hooks.halt();
    EXPECT_NE(hooks.state(), 1);
    EXPECT_FALSE(connectLoopback(socksPort).valid());
    // A second halt must change nothing: end still answers 0 and brings the state back to 0.
    hooks.halt();
    EXPECT_EQ(hooks.end(), 0);
    EXPECT_EQ(hooks.state(), 0);
}

TEST(StandInTestHook, AConnectionWhoseHandlerThrowsEndsAloneAndIsLogged)
{
    // Connections to one name fail before their answer, to another once
    // relaying; each client gets what a refused node would give it, while a
    // connection opened before carries on and new ones are served.
    const VexcoreLibrary hooks(variantLibraryPath("test_hooks"));
    QTemporaryDir dataDir;
    ASSERT_EQ(hooks.setup(dataDir.path().toStdString()), 0);
    LoopbackHttpServer server;
    const LoopbackServer echo(LoopbackServer::echo);
    // Set before begin, because faults apply to connections that later begins accept. The first
    // name fails before its answer, the second once it is relaying.
    hooks.faultSessions("fault.test", false);
    hooks.faultSessions("localhost", true);
    const std::uint16_t socksPort = unusedLoopbackPort();
    const std::uint16_t httpPort = unusedLoopbackPort();
    // Only localhost and loopback addresses go direct; fault.test matches neither rule.
    const std::string direct = R"([{"tp":"f","do":["full:localhost"],"ot":"d0"},{"tp":"f","ip":["127.0.0.0/8"],"ot":"d0"}])";
    ASSERT_EQ(hooks.begin(compactConfig(socksPort, httpPort, direct)), 0);

    // Opened before the failing connections and used again after them, to show that their errors
    // do not reach it.
    SocketFd held = connectLoopback(socksPort);
    ASSERT_EQ(socksConnect(held.get(), "127.0.0.1", echo.port()), 0);
    std::string echoed(6, '\0');
    ASSERT_TRUE(sendAll(held.get(), "before") && readExact(held.get(), echoed.data(), echoed.size()));

    const std::string port = std::to_string(server.port());
    const auto viaHttp = [&](const std::string &host) {
        SocketFd fd = connectLoopback(httpPort);
        sendAll(fd.get(), "GET http://" + host + ":" + port + "/ HTTP/1.1\r\n\r\n");
        return readToEnd(fd.get()).substr(0, 12);
    };
    const auto viaSocksSocket = [&](const std::string &host) {
        SocketFd fd = connectLoopback(socksPort);
        // std::move is only a cast here. The socket moves when the pair is built, after both
        // arguments are evaluated, so socksConnect works on the live descriptor in either order.
        return std::make_pair(socksConnect(fd.get(), host, server.port()), std::move(fd));
    };

    constexpr int kGeneralFailure = 1;
    EXPECT_EQ(viaSocksSocket("fault.test").first, kGeneralFailure);
    EXPECT_EQ(viaHttp("fault.test"), "HTTP/1.1 502");
    auto [relayReply, relayed] = viaSocksSocket("localhost");
    // The fault comes after the SOCKS success reply, so the client can only notice it as a
    // connection that ends without data.
    ASSERT_EQ(relayReply, 0);
    ASSERT_TRUE(sendAll(relayed.get(), plainGet("/", "localhost")));
    EXPECT_EQ(readToEnd(relayed.get()), "");
    // Over HTTP no answer has been sent when the relay fails, so the core can still report a 502.
    EXPECT_EQ(viaHttp("localhost"), "HTTP/1.1 502");

    ASSERT_TRUE(sendAll(held.get(), "after!") && readExact(held.get(), echoed.data(), echoed.size()));
    EXPECT_EQ(echoed, "after!");
    EXPECT_NE(httpGetViaSocks(socksPort, "127.0.0.1", server.port(), "/").find("200 OK"), std::string::npos);
    EXPECT_EQ(hooks.state(), 1);
    held.reset();
    // The library stays loaded after this test, so the faults are cleared and cannot affect a
    // later begin.
    hooks.faultSessions("", false);
    EXPECT_EQ(hooks.end(), 0);

    std::ifstream logFile(dataDir.path().toStdString() + "/logs/vexcore.log");
    const std::string logText((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    // The entry names the target as the client asked for it, with its port and the text of the
    // exception.
    EXPECT_NE(logText.find("connection to fault.test:" + port + " failed: injected fault"), std::string::npos) << logText;
    EXPECT_NE(logText.find("connection to localhost:" + port + " failed: injected fault"), std::string::npos) << logText;
}

} // namespace
} // namespace solvane::test
