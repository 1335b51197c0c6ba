// The stand-in core on loopback: how long a new connection through it takes to
// its first response byte, and how fast its relay carries a bulk download.

#include "engine/vexcore_library.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

namespace {

using namespace solvane::test;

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
        if (library.begin(compactConfig(socksPort, httpPort)) != 0)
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

// Times new connections from opening to the first response byte. open gives a
// connection through the core that is ready for request.
template<typename Open>
void timeFirstByte(benchmark::State &state, Open open, const std::string &request)
{
    for (auto _ : state) {
        SocketFd fd = open();
        char byte = 0;
        if (!fd.valid() || !sendAll(fd.get(), request) || ::recv(fd.get(), &byte, 1, 0) != 1) {
            state.SkipWithError("no answer through the core");
            break;
        }
        state.PauseTiming();
        readToEnd(fd.get());
        state.ResumeTiming();
    }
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

// Reads a response to its end into a fixed buffer; answers the byte count.
std::size_t drain(int fd)
{
    static char buffer[256 * 1024];
    std::size_t total = 0;
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return total;
        total += static_cast<std::size_t>(got);
    }
}

// Downloads state.range(0) bytes per iteration over connections that open gives.
template<typename Open>
void timeDownload(benchmark::State &state, Open open)
{
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::string request = plainGet("/bytes/" + std::to_string(size), "127.0.0.1");
    for (auto _ : state) {
        SocketFd fd = open();
        if (!fd.valid() || !sendAll(fd.get(), request) || drain(fd.get()) < size) {
            state.SkipWithError("short download");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

void BM_RelayDownloadThroughput(benchmark::State &state)
{
    RunningCore &running = core();
    timeDownload(state, [&] { return openThroughSocks(running); });
}
BENCHMARK(BM_RelayDownloadThroughput)->Arg(256 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same download straight from the server, for comparison.
void BM_DirectDownloadThroughput(benchmark::State &state)
{
    RunningCore &running = core();
    timeDownload(state, [&] { return connectLoopback(running.server.port()); });
}
BENCHMARK(BM_DirectDownloadThroughput)->Arg(256 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
