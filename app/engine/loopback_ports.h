#pragma once

#include <chrono>

namespace solvane::engine {

// The loopback ports the core listens on: its SOCKS port is the first free one
// from kFirstLocalPort upwards, its HTTP port the first free one after that,
// both below kLocalPortLimit.
constexpr int kFirstLocalPort = 21080;
constexpr int kLocalPortLimit = 65535;

constexpr bool isLocalCorePort(long long port) { return port >= kFirstLocalPort && port < kLocalPortLimit; }

// Where the core's search for free ports starts: kFirstLocalPort, or in builds
// with service overrides the port SOLVANE_TEST_FIRST_CORE_PORT names (from
// kFirstLocalPort up to kLastTestFirstPort), so that test programs running at
// once search ranges of their own instead of racing for the same ports.
int firstCorePort();
constexpr int kLastTestFirstPort = 32000; // below the system's ephemeral ports

// The first port from start upwards (below kLocalPortLimit) on which a
// listening socket can be bound at 127.0.0.1; start itself when none can.
int findFreePort(int start);

// Whether a TCP connection to 127.0.0.1:port opens within timeout. Blocks.
bool probeLoopbackPort(int port, std::chrono::milliseconds timeout);

} // namespace solvane::engine
