#pragma once

#include <optional>
#include <string>

namespace vexcore {

// Settings only tests may change: a builds without VEXCORE_TEST_SETTINGS
// (release builds) ignore them and always answer none.
//   VEXCORE_TEST_CA_FILE  an extra trusted CA (PEM) for TLS to nodes
//   VEXCORE_TEST_PROBE    "host:port" the latency probe asks in place of its own target
std::optional<std::string> testSetting(const char *name);

} // namespace vexcore
