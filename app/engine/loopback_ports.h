#pragma once

#include <chrono>

namespace solvane::engine {

// The first port from start upwards (below 65535) on which a listening socket
// can be bound at 127.0.0.1; start itself when none can.
int findFreePort(int start);

// Whether a TCP connection to 127.0.0.1:port opens within timeout. Blocks.
bool probeLoopbackPort(int port, std::chrono::milliseconds timeout);

} // namespace solvane::engine
