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

bool firstByte(int fd, const std::string &request)
{
    char byte = 0;
    return sendAll(fd, request) && ::recv(fd, &byte, 1, 0) == 1;
}

void BM_SocksConnectToFirstByte(benchmark::State &state)
{
    RunningCore &running = core();
    const std::string request = plainGet("/", "127.0.0.1");
    for (auto _ : state) {
        SocketFd fd = connectLoopback(running.socksPort);
        if (socksConnect(fd.get(), "127.0.0.1", running.server.port()) != 0 || !firstByte(fd.get(), request)) {
            state.SkipWithError("no answer through the SOCKS port");
            break;
        }
        state.PauseTiming();
        readToEnd(fd.get());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SocksConnectToFirstByte)->Unit(benchmark::kMicrosecond);

void BM_HttpProxyConnectToFirstByte(benchmark::State &state)
{
    RunningCore &running = core();
    const std::string request =
        "GET http://127.0.0.1:" + std::to_string(running.server.port()) + "/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    for (auto _ : state) {
        SocketFd fd = connectLoopback(running.httpPort);
        if (!fd.valid() || !firstByte(fd.get(), request)) {
            state.SkipWithError("no answer through the HTTP port");
            break;
        }
        state.PauseTiming();
        readToEnd(fd.get());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HttpProxyConnectToFirstByte)->Unit(benchmark::kMicrosecond);

void BM_RelayDownloadThroughput(benchmark::State &state)
{
    RunningCore &running = core();
    const auto size = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        const std::string response =
            httpGetViaSocks(running.socksPort, "127.0.0.1", running.server.port(), "/bytes/" + std::to_string(size));
        if (response.size() < size) {
            state.SkipWithError("short download");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}
BENCHMARK(BM_RelayDownloadThroughput)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
