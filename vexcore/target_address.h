#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexcore {

// The longest destination name the node protocols can carry: its size goes in one byte.
inline constexpr std::size_t kMaxHostNameSize = 255;

// A destination name or address the node protocols can carry: 1 to
// kMaxHostNameSize bytes, none of them NUL.
bool isCarriableHost(const std::string &host);

// The destination as the node protocols write it. Socks form (Shadowsocks,
// Trojan): type 1 IPv4, 3 name, 4 IPv6, the address, then the port. V form
// (VLESS, VMess): the port first, then type 1 IPv4, 2 name, 3 IPv6, the address.
// Both throw std::invalid_argument for a host that is not carriable.
std::string socksAddress(const std::string &host, std::uint16_t port);
std::string vAddress(const std::string &host, std::uint16_t port);

} // namespace vexcore
