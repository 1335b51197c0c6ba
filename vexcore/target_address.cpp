#include "target_address.h"

#include <asio/ip/address.hpp>

#include <stdexcept>

namespace vexcore {
namespace {

std::string portBytes(std::uint16_t port)
{
    return {static_cast<char>(port >> 8), static_cast<char>(port & 0xFF)};
}

// The type byte for IPv4, name and IPv6 differs between the two forms.
std::string typedAddress(const std::string &host, char v4, char name, char v6)
{
    if (!isCarriableHost(host))
        throw std::invalid_argument("a destination name of " + std::to_string(host.size()) + " bytes");
    std::error_code notAnAddress;
    const auto address = asio::ip::make_address(host, notAnAddress);
    if (notAnAddress) {
        return std::string(1, name) + static_cast<char>(host.size()) + host;
    }
    if (address.is_v4()) {
        const auto raw = address.to_v4().to_bytes();
        return std::string(1, v4) + std::string(raw.begin(), raw.end());
    }
    const auto raw = address.to_v6().to_bytes();
    return std::string(1, v6) + std::string(raw.begin(), raw.end());
}

} // namespace

bool isCarriableHost(const std::string &host)
{
    // A NUL ends the name for the resolver and the address parser while the
    // routing rules see all of it: such a name is no destination.
    return !host.empty() && host.size() <= kMaxHostNameSize && host.find('\0') == std::string::npos;
}

std::string socksAddress(const std::string &host, std::uint16_t port)
{
    return typedAddress(host, 1, 3, 4) + portBytes(port);
}

std::string vAddress(const std::string &host, std::uint16_t port) { return portBytes(port) + typedAddress(host, 1, 2, 3); }

} // namespace vexcore
