// The stand-in core against a node that sends what no honest server would:
// a hop on the path to a ws:// node answers the upgrade itself and follows it
// with hostile frames. Each connection that meets them fails as a refused
// node's would, the process's memory stays put, and the core carries on.

#include "engine/vexcore_library.h"
#include "support/node_servers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace solvane::test {
namespace {

constexpr const char *kHostileNodeUuid = "b831381d-6324-4d53-ad4f-8cda48b30811";
// Room for what a connection may legitimately hold while it fails (its
// buffers, a frame of the largest size), far below what any announced size
// would take if it were set aside.
constexpr std::size_t kResidentAllowance = 64u << 20;
constexpr int kPathPollMs = 50;

std::size_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t total = 0;
    std::size_t resident = 0;
    statm >> total >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

std::string bigEndian64(std::uint64_t value)
{
    std::string bytes(8, '\0');
    for (int i = 7; i >= 0; --i, value >>= 8)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
    return bytes;
}

std::string webSocketNodeOutbound(std::uint16_t port)
{
    return R"({"c":"a2","s":{"vn":[{"a":"127.0.0.1","p":)" + std::to_string(port) + R"(,"us":[{"i":")"
        + kHostileNodeUuid + R"(","en":"none"}]}]},"t":"p0","ss":{"n":"ws","ws":{"pa":"/ray"}}})";
}

// A hop on the path to a node's server: it passes each connection on, or,
// once told to act hostile, answers the WebSocket upgrade itself and sends
// its bytes; then it closes at once or holds the connection until the core
// lets go of it.
class NodePath {
public:
    explicit NodePath(std::uint16_t serverPort)
        : m_serverPort(serverPort)
        , m_listener(::socket(AF_INET, SOCK_STREAM, 0))
    {
        m_port = listenOnLoopback(m_listener);
        if (m_port == 0)
            return;
        m_acceptor = std::thread([this] { acceptLoop(); });
    }

    ~NodePath()
    {
        m_stopping = true;
        if (m_acceptor.joinable())
            m_acceptor.join();
        for (std::thread &worker : m_workers)
            worker.join();
    }

    NodePath(const NodePath &) = delete;
    NodePath &operator=(const NodePath &) = delete;

    std::uint16_t port() const { return m_port; }

    void actHostile(std::string afterUpgrade, bool closeAfter)
    {
        std::lock_guard lock(m_mutex);
        m_hostile = true;
        m_afterUpgrade = std::move(afterUpgrade);
        m_closeAfter = closeAfter;
    }

    void passThrough()
    {
        std::lock_guard lock(m_mutex);
        m_hostile = false;
    }

private:
    void acceptLoop()
    {
        while (!m_stopping) {
            pollfd wait{m_listener.get(), POLLIN, 0};
            if (::poll(&wait, 1, kPathPollMs) <= 0)
                continue;
            SocketFd client(::accept(m_listener.get(), nullptr, nullptr));
            if (!client.valid())
                continue;
            std::lock_guard lock(m_mutex);
            if (m_hostile) {
                m_workers.emplace_back([this, fd = std::make_shared<SocketFd>(std::move(client)),
                                        bytes = m_afterUpgrade, close = m_closeAfter] { playHostile(*fd, bytes, close); });
            } else {
                m_workers.emplace_back([this, fd = std::make_shared<SocketFd>(std::move(client))] { forward(*fd); });
            }
        }
    }

    // Waits until fd is readable or the path stops; false when it stops.
    bool readable(int fd) const
    {
        while (!m_stopping) {
            pollfd wait{fd, POLLIN, 0};
            if (::poll(&wait, 1, kPathPollMs) > 0)
                return true;
        }
        return false;
    }

    void playHostile(const SocketFd &client, const std::string &bytes, bool closeAfter) const
    {
        setIoTimeouts(client.get());
        readHead(client.get());
        sendAll(client.get(), "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n"
                                  + bytes);
        if (closeAfter)
            return;
        char sink[4096];
        while (readable(client.get()) && ::recv(client.get(), sink, sizeof sink, 0) > 0) {
        }
    }

    void forward(const SocketFd &client) const
    {
        const SocketFd server = connectLoopback(m_serverPort);
        if (!server.valid())
            return;
        char buffer[65536];
        for (;;) {
            pollfd both[2] = {{client.get(), POLLIN, 0}, {server.get(), POLLIN, 0}};
            if (m_stopping)
                return;
            if (::poll(both, 2, kPathPollMs) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                if (both[i].revents == 0)
                    continue;
                const ssize_t got = ::recv(both[i].fd, buffer, sizeof buffer, 0);
                if (got <= 0 || !sendAll(both[1 - i].fd, buffer, static_cast<std::size_t>(got)))
                    return;
            }
        }
    }

    std::uint16_t m_serverPort;
    SocketFd m_listener;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    bool m_hostile = false;
    std::string m_afterUpgrade;
    bool m_closeAfter = false;
    std::vector<std::thread> m_workers;
    std::thread m_acceptor;
};

TEST(HostileNode, AFrameNoServerWouldSendEndsOnlyItsConnectionAndMemoryStaysPut)
{
    NodeServer::V2rayOptions options;
    options.protocol = QStringLiteral("vless");
    options.uuid = QLatin1String(kHostileNodeUuid);
    options.network = QStringLiteral("ws");
    const auto server = NodeServer::v2ray(options);
    ASSERT_TRUE(server->running()) << server->log().toStdString();
    NodePath path(server->port());
    ASSERT_NE(path.port(), 0);
    LoopbackHttpServer target;
    setCoreTestSettings(target.port());
    const LoopbackServer echo(LoopbackServer::echo);

    static const VexcoreLibrary core(standInLibraryPath());
    const std::string outbound = webSocketNodeOutbound(path.port());
    const std::uint16_t socksPort = unusedLoopbackPort();
    const std::uint16_t httpPort = unusedLoopbackPort();
    ASSERT_EQ(core.begin(compactConfig(socksPort, httpPort, "[]", outbound)), 0) << core.lastError().value_or("");

    // A connection through the honest node that stays open throughout.
    SocketFd held = connectLoopback(socksPort);
    ASSERT_EQ(socksConnect(held.get(), "127.0.0.1", echo.port()), 0);
    std::string echoed(6, '\0');
    ASSERT_TRUE(sendAll(held.get(), "before") && readExact(held.get(), echoed.data(), echoed.size()));
    const std::size_t residentAtStart = residentBytes();

    struct Row {
        const char *label;
        std::string afterUpgrade;
        bool closeAfter;
    };
    const Row rows[] = {
        {"a data frame announcing 2 GiB", "\x82\x7f" + bigEndian64(std::uint64_t(1) << 31), false},
        {"a data frame a byte over the 1 MiB limit", "\x82\x7f" + bigEndian64((1u << 20) + 1), false},
        {"a ping of 126 bytes", std::string("\x89\x7e\x00\x7e", 4) + std::string(126, 'p'), false},
        {"a ping in fragments", std::string("\x09\x00", 2), false},
        {"text where the frames should start", "<html>no frame here</html>", false},
        {"a node that closes in the middle of a frame", "\x82\x10" "cut short", true},
    };
    const std::string url = "http://127.0.0.1:" + std::to_string(target.port()) + "/h";
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        path.actHostile(row.afterUpgrade, row.closeAfter);
        EXPECT_EQ(httpGetViaHttpProxy(httpPort, url).substr(0, 12), "HTTP/1.1 502");
        EXPECT_LT(core.ping(outbound, 5000), 0);
        EXPECT_LT(residentBytes(), residentAtStart + kResidentAllowance);
    }
    EXPECT_TRUE(target.requestHeads().empty());

    path.passThrough();
    ASSERT_TRUE(sendAll(held.get(), "after!") && readExact(held.get(), echoed.data(), echoed.size()));
    EXPECT_EQ(echoed, "after!");
    EXPECT_NE(httpGetViaSocks(socksPort, "127.0.0.1", target.port(), "/s").find(LoopbackHttpServer::kGreeting),
              std::string::npos);
    EXPECT_GT(core.ping(outbound, 5000), 0);
    EXPECT_EQ(core.state(), 1);
    held.reset();
    core.end();
}

} // namespace
} // namespace solvane::test
