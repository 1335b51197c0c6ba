#pragma once

namespace solvane::connection {

// The connection state the signed-in shell shows.
enum class ShellStatus { connected, connecting, disconnected, disconnecting, error };

} // namespace solvane::connection
