#pragma once

namespace solvane::engine {

// How traffic is routed: everything through the proxy, or by rules (the
// provider's, or the built-in domestic ones).
enum class RouteMode { global, rule, iosLite };

} // namespace solvane::engine
