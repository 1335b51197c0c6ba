// The stand-in core through each node protocol against real servers on
// loopback: connect-to-first-byte and download throughput, beside the same
// through no proxy at all, and, where the protocol has a client of its own on
// the machine, through that client to the same server.

#include "bench_run.h"
#include "loopback_timing.h"
#include "support/node_servers.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>

namespace {

using namespace solvane::test;
using namespace solvane::bench;

constexpr const char *kUuid = "b831381d-6324-4d53-ad4f-8cda48b30811";
const std::size_t kDownloadBytes = fullOrSmoke<std::size_t>(128 << 20, 1 << 20);
// A release core ignores the test CA, so TLS nodes here skip the certificate
// check; the handshake and the encryption are timed all the same.
constexpr const char *kTlsSettings = R"({"sn":"node.test","ais":true})";

std::string libraryBesideProgram()
{
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "libvexcore.so").string();
}

struct Protocol {
    const char *name;
    std::function<std::unique_ptr<NodeServer>()> start;
    std::function<std::string(std::uint16_t port)> outbound;
    // The protocol's own client in front of the server on port, where there is one.
    std::function<std::unique_ptr<NodeServer>(std::uint16_t port)> peerClient = {};
};

std::string v2rayOutbound(const char *code, std::uint16_t port, const std::string &user, const std::string &stream)
{
    return R"({"c":")" + std::string(code) + R"(","s":{"vn":[{"a":"127.0.0.1","p":)" + std::to_string(port)
        + R"(,"us":[)" + user + R"(]}]},"t":"p0","ss":)" + stream + "}";
}

std::unique_ptr<NodeServer> v2ray(const char *protocol, const char *network, bool tls)
{
    NodeServer::V2rayOptions options;
    options.protocol = QLatin1String(protocol);
    options.uuid = QLatin1String(kUuid);
    options.network = QLatin1String(network);
    options.tls = tls;
    return NodeServer::v2ray(options);
}

const std::vector<Protocol> &protocols()
{
    static const std::string vmessUser = R"({"i":")" + std::string(kUuid) + R"(","ai":0,"sc":"auto"})";
    static const std::string vlessUser = R"({"i":")" + std::string(kUuid) + R"(","en":"none"})";
    static const std::vector<Protocol> list = {
        {"shadowsocks aes-256-gcm", [] { return NodeServer::shadowsocks("aes-256-gcm", "secret"); },
         [](std::uint16_t port) { return shadowsocksOutbound(port, "aes-256-gcm"); },
         [](std::uint16_t port) { return NodeServer::shadowsocksClient(port, "aes-256-gcm", "secret"); }},
        {"shadowsocks chacha20-ietf-poly1305", [] { return NodeServer::shadowsocks("chacha20-ietf-poly1305", "secret"); },
         [](std::uint16_t port) { return shadowsocksOutbound(port, "chacha20-ietf-poly1305"); },
         [](std::uint16_t port) { return NodeServer::shadowsocksClient(port, "chacha20-ietf-poly1305", "secret"); }},
        {"trojan tls", [] { return NodeServer::trojan("secret"); },
         [](std::uint16_t port) {
             return R"({"c":"a3","s":{"sv":[{"a":"127.0.0.1","p":)" + std::to_string(port)
                 + R"(,"pw":"secret"}]},"t":"p0","ss":{"n":"tcp","sc":"tls","ts":)" + kTlsSettings + "}}";
         }},
        {"vless tcp", [] { return v2ray("vless", "tcp", false); },
         [](std::uint16_t port) { return v2rayOutbound("a2", port, vlessUser, R"({"n":"tcp"})"); }},
        {"vless ws tls", [] { return v2ray("vless", "ws", true); },
         [](std::uint16_t port) {
             return v2rayOutbound("a2", port, vlessUser,
                                  std::string(R"({"n":"ws","ws":{"pa":"/ray"},"sc":"tls","ts":)") + kTlsSettings + "}");
         }},
        {"vmess tcp", [] { return v2ray("vmess", "tcp", false); },
         [](std::uint16_t port) { return v2rayOutbound("a1", port, vmessUser, R"({"n":"tcp"})"); }},
    };
    return list;
}

struct RunningNode {
    explicit RunningNode(const Protocol &protocol)
        : library(libraryBesideProgram())
        , server(protocol.start())
        , socksPort(unusedLoopbackPort())
    {
        if (!server->running() || library.begin(compactConfig(socksPort, unusedLoopbackPort(), "[]",
                                                              protocol.outbound(server->port())))
                != 0)
            throw std::runtime_error(std::string("cannot run ") + protocol.name);
    }
    ~RunningNode() { library.end(); }

    // The protocol's own client, started on first use, in front of the same server.
    NodeServer &peerClient(const Protocol &protocol)
    {
        if (!peer)
            peer = protocol.peerClient(server->port());
        if (!peer->running())
            throw std::runtime_error(std::string("cannot run the client of ") + protocol.name);
        return *peer;
    }

    VexcoreLibrary library;
    std::unique_ptr<NodeServer> server;
    std::uint16_t socksPort;
    std::unique_ptr<NodeServer> peer;
};

LoopbackHttpServer &target()
{
    static LoopbackHttpServer server;
    return server;
}

// One core at a time (it is process-wide): the last one asked for. It is
// stopped before the program ends, while the core and Qt are still there.
std::unique_ptr<RunningNode> running;

RunningNode &node(std::size_t index)
{
    static std::size_t runningIndex = 0;
    if (!running || runningIndex != index) {
        running.reset();
        setCoreTestSettings(target().port());
        running = std::make_unique<RunningNode>(protocols()[index]);
        runningIndex = index;
    }
    return *running;
}

SocketFd openThroughSocks(std::uint16_t socksPort)
{
    SocketFd fd = connectLoopback(socksPort);
    if (fd.valid() && socksConnect(fd.get(), "127.0.0.1", target().port()) != 0)
        fd.reset();
    return fd;
}

void BM_NodeConnectToFirstByte(benchmark::State &state)
{
    RunningNode &running = node(static_cast<std::size_t>(state.range(0)));
    state.SetLabel(protocols()[static_cast<std::size_t>(state.range(0))].name);
    timeFirstByte(state, [&] { return openThroughSocks(running.socksPort); }, plainGet("/", "127.0.0.1"));
}

void BM_NodeDownloadThroughput(benchmark::State &state)
{
    RunningNode &running = node(static_cast<std::size_t>(state.range(0)));
    state.SetLabel(protocols()[static_cast<std::size_t>(state.range(0))].name);
    timeDownload(state, [&] { return openThroughSocks(running.socksPort); }, kDownloadBytes);
}

// The same download through the protocol's own client and the same server.
void BM_PeerClientDownloadThroughput(benchmark::State &state)
{
    const auto index = static_cast<std::size_t>(state.range(0));
    NodeServer &client = node(index).peerClient(protocols()[index]);
    state.SetLabel(std::string(protocols()[index].name) + " (its own client)");
    timeDownload(state, [&] { return openThroughSocks(client.port()); }, kDownloadBytes);
}

void BM_DirectConnectToFirstByte(benchmark::State &state)
{
    timeFirstByte(state, [] { return connectLoopback(target().port()); }, plainGet("/", "127.0.0.1"));
}

void BM_DirectDownloadThroughput(benchmark::State &state)
{
    timeDownload(state, [] { return connectLoopback(target().port()); }, kDownloadBytes);
}

void everyProtocol(benchmark::internal::Benchmark *benchmark)
{
    for (std::size_t i = 0; i < protocols().size(); ++i)
        benchmark->Arg(static_cast<std::int64_t>(i));
}

BENCHMARK(BM_DirectConnectToFirstByte)->Unit(benchmark::kMicrosecond);
// A fixed, modest count of connections per node: the VMess server's replay
// filter is probabilistic, and after a thousand or so fresh requests within
// its two-minute window it takes one for a replay now and then and drains that
// connection without an answer.
const benchmark::IterationCount kConnectionsPerNode = fullOrSmoke<benchmark::IterationCount>(300, 1);

BENCHMARK(BM_NodeConnectToFirstByte)->Apply(everyProtocol)->Iterations(kConnectionsPerNode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectDownloadThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each protocol's download through the core, then, where the protocol has a
// client of its own, through that client to the same running server.
void registerDownloads()
{
    for (std::size_t i = 0; i < protocols().size(); ++i) {
        const auto index = static_cast<std::int64_t>(i);
        benchmark::RegisterBenchmark("BM_NodeDownloadThroughput", BM_NodeDownloadThroughput)
            ->Arg(index)->Unit(benchmark::kMillisecond)->UseRealTime();
        if (protocols()[i].peerClient)
            benchmark::RegisterBenchmark("BM_PeerClientDownloadThroughput", BM_PeerClientDownloadThroughput)
                ->Arg(index)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The server helper starts processes through Qt.
    QCoreApplication application(argc, argv);
    registerDownloads();
    const int status = solvane::bench::runBenchmarks(argc, argv);
    running.reset();
    return status;
}
