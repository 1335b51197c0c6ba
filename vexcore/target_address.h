#pragma once

#include <cstdint>
#include <string>

namespace vexcore {

// The destination as the node protocols write it. Socks form (Shadowsocks,
// Trojan): type 1 IPv4, 3 name, 4 IPv6, the address, then the port. V form
// (VLESS, VMess): the port first, then type 1 IPv4, 2 name, 3 IPv6, the address.
std::string socksAddress(const std::string &host, std::uint16_t port);
std::string vAddress(const std::string &host, std::uint16_t port);

} // namespace vexcore
