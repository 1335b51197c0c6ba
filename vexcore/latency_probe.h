#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace vexcore {

// Negative answers of probeLatency.
inline constexpr std::int64_t kProbeInvalidOutbound = -10;
inline constexpr std::int64_t kProbeUnresolved = -11;
inline constexpr std::int64_t kProbeConnectFailed = -12;
inline constexpr std::int64_t kProbeTimedOut = -13;
inline constexpr std::int64_t kProbeUnsupported = -14;

// The target a probe asks through the node: a small answer from a well-known
// host. Tests may name another (VEXCORE_TEST_PROBE, "host:port").
inline constexpr const char *kProbeHost = "www.gstatic.com";
inline constexpr std::uint16_t kProbePort = 80;
inline constexpr const char *kProbePath = "/generate_204";

// Milliseconds from opening a connection through the node outbound to the
// first byte of the probe target's answer, or one of the negative answers
// above. Uses nothing shared: safe from any thread.
std::int64_t probeLatency(const std::string &outboundJson, std::chrono::milliseconds limit);

} // namespace vexcore
