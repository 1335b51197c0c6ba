#pragma once

// Timing loops over loopback connections, shared by the core's benchmarks.

#include "engine/vexcore_library.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace solvane::bench {

// Reads a response to its end into a fixed buffer; answers the byte count.
inline std::size_t drain(int fd)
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

// Times new connections from opening to the first response byte. open gives a
// connection that is ready for request.
template<typename Open>
void timeFirstByte(benchmark::State &state, Open open, const std::string &request)
{
    for (auto _ : state) {
        test::SocketFd fd = open();
        char byte = 0;
        if (!fd.valid() || !test::sendAll(fd.get(), request) || ::recv(fd.get(), &byte, 1, 0) != 1) {
            state.SkipWithError("no answer");
            break;
        }
        state.PauseTiming();
        test::readToEnd(fd.get());
        state.ResumeTiming();
    }
}

// Downloads size bytes of the loopback HTTP server per iteration over
// connections that open gives.
template<typename Open>
void timeDownload(benchmark::State &state, Open open, std::size_t size)
{
    const std::string request = test::plainGet("/bytes/" + std::to_string(size), "127.0.0.1");
    for (auto _ : state) {
        test::SocketFd fd = open();
        if (!fd.valid() || !test::sendAll(fd.get(), request) || drain(fd.get()) < size) {
            state.SkipWithError("short download");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

} // namespace solvane::bench
