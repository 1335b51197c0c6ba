#pragma once

namespace solvane::engine {

// How traffic reaches the core: through the system proxy, or a TUN device.
enum class TunnelMode { systemProxy, tun };

} // namespace solvane::engine
