#pragma once

// Timing loops over loopback connections, shared by the core's benchmarks.

#include "engine/vexcore_library.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace solvane::bench {

// Reads one HTTP response, head and Content-Length body, into a fixed buffer;
// answers the byte count (0 when the connection broke off first). The end of
// the body, not the close, ends it: a node's server may hold the connection
// open a while after the answer (a VLESS server waits for the client's side
// to end, up to its own timeout), which is no part of the transfer.
inline std::size_t readResponse(int fd, std::string seen = {})
{
    static char buffer[256 * 1024];
    std::size_t total = seen.size();
    std::size_t expected = 0;
    for (;;) {
        if (expected == 0) {
            const auto headEnd = seen.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                const auto field = seen.find("Content-Length: ");
                if (field == std::string::npos || field > headEnd)
                    return 0;
                expected = headEnd + 4 + std::stoull(seen.substr(field + 16));
            }
        }
        if (expected != 0 && total >= expected)
            return total;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return 0;
        total += static_cast<std::size_t>(got);
        if (expected == 0)
            seen.append(buffer, static_cast<std::size_t>(got));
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
        const bool complete = readResponse(fd.get(), std::string(1, byte)) > 0;
        state.ResumeTiming();
        if (!complete) {
            state.SkipWithError("short answer");
            break;
        }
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
        if (!fd.valid() || !test::sendAll(fd.get(), request) || readResponse(fd.get()) < size) {
            state.SkipWithError("short download");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

} // namespace solvane::bench
