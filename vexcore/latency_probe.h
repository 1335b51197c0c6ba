#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace vexcore {

struct ServerEndpoint {
    std::string host;
    std::uint16_t port = 0;
};

// The server an outbound object of the configuration document points at, in
// whichever of the protocol layouts it is written; none when it names none.
std::optional<ServerEndpoint> outboundServer(const std::string &outboundJson);

// Negative answers of probeLatency.
inline constexpr std::int64_t kProbeInvalidOutbound = -10;
inline constexpr std::int64_t kProbeUnresolved = -11;
inline constexpr std::int64_t kProbeConnectFailed = -12;
inline constexpr std::int64_t kProbeTimedOut = -13;

// Milliseconds a TCP connection to the outbound's server took to open, or one
// of the negative answers above. Uses nothing shared: safe from any thread.
std::int64_t probeLatency(const std::string &outboundJson, std::chrono::milliseconds limit);

} // namespace vexcore
