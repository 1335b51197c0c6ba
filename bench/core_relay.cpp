// The stand-in core on loopback: how long a new connection through it takes to
// its first response byte, and how fast its relay carries a bulk download.

#include "bench_run.h"
#include "loopback_timing.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

namespace {

using namespace solvane::test;
using namespace solvane::bench;

const std::int64_t kDownloadBytes = fullOrSmoke<std::int64_t>(256 << 20, 1 << 20);

// The core library lands beside this program.
std::string libraryBesideProgram()
{
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "libvexcore.so").string();
}

struct RunningCore {
    RunningCore()
        : library(libraryBesideProgram())
        , socksPort(unusedLoopbackPort())
        , httpPort(unusedLoopbackPort())
    {
        // Loopback goes direct: this measures the relay itself; the node
        // protocols have their own benchmark.
        if (library.begin(compactConfig(socksPort, httpPort, R"([{"tp":"f","ip":["127.0.0.0/8"],"ot":"d0"}])")) != 0)
            throw std::runtime_error("the core did not start");
    }
    ~RunningCore() { library.end(); }

    VexcoreLibrary library;
    std::uint16_t socksPort;
    std::uint16_t httpPort;
    LoopbackHttpServer server;
};

RunningCore &core()
{
    static RunningCore running;
    return running;
}

// A connection through the SOCKS port, its CONNECT to the server done.
SocketFd openThroughSocks(const RunningCore &running)
{
    SocketFd fd = connectLoopback(running.socksPort);
    if (fd.valid() && socksConnect(fd.get(), "127.0.0.1", running.server.port()) != 0)
        fd.reset();
    return fd;
}

void BM_SocksConnectToFirstByte(benchmark::State &state)
{
    RunningCore &running = core();
    timeFirstByte(state, [&] { return openThroughSocks(running); }, plainGet("/", "127.0.0.1"));
}
BENCHMARK(BM_SocksConnectToFirstByte)->Unit(benchmark::kMicrosecond);

void BM_HttpProxyConnectToFirstByte(benchmark::State &state)
{
    RunningCore &running = core();
    const auto open = [&] { return connectLoopback(running.httpPort); };
    timeFirstByte(state, open,
                  "GET http://127.0.0.1:" + std::to_string(running.server.port()) + "/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}
BENCHMARK(BM_HttpProxyConnectToFirstByte)->Unit(benchmark::kMicrosecond);

void BM_RelayDownloadThroughput(benchmark::State &state)
{
    RunningCore &running = core();
    timeDownload(state, [&] { return openThroughSocks(running); }, static_cast<std::size_t>(state.range(0)));
}
BENCHMARK(BM_RelayDownloadThroughput)->Arg(kDownloadBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same download straight from the server, for comparison.
void BM_DirectDownloadThroughput(benchmark::State &state)
{
    RunningCore &running = core();
    timeDownload(state, [&] { return connectLoopback(running.server.port()); }, static_cast<std::size_t>(state.range(0)));
}
BENCHMARK(BM_DirectDownloadThroughput)->Arg(kDownloadBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

SOLVANE_BENCHMARK_MAIN()
