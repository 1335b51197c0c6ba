#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexcore {

// The first bytes of a SOCKS5 client, read as they arrive: each parse of the
// bytes so far says how many the message needs in all, or what it says.
struct SocksParse {
    enum class Status {
        NeedMore, // size: the bytes the message needs in all
        Complete, // size: the bytes the message took
        Refused,  // refusal: the reply code to answer with
        Broken,   // not SOCKS5: the connection is closed unanswered
    };
    Status status = Status::Broken;
    std::size_t size = 0;
    std::uint8_t refusal = 0;
};

// The version and the methods the client offers.
struct SocksGreeting : SocksParse {
    bool offersNoAuth = false;
};

// The command and its destination: a domain as sent (never longer than 255
// bytes, possibly empty), or an address as text.
struct SocksRequest : SocksParse {
    std::uint8_t command = 0;
    std::string host;
    std::uint16_t port = 0;
};

// The longest message: a request with a 255-byte domain and the port.
inline constexpr std::size_t kMaxSocksMessage = 4 + 1 + 255 + 2;

inline constexpr std::uint8_t kSocksVersion = 5;
inline constexpr std::uint8_t kSocksNoAuthMethod = 0x00;
// Address types.
inline constexpr std::uint8_t kSocksIPv4Type = 1;
inline constexpr std::uint8_t kSocksDomainType = 3;
inline constexpr std::uint8_t kSocksIPv6Type = 4;
inline constexpr std::uint8_t kSocksAddressNotSupported = 8;

SocksGreeting parseSocksGreeting(const std::uint8_t *bytes, std::size_t size);
SocksRequest parseSocksRequest(const std::uint8_t *bytes, std::size_t size);

} // namespace vexcore
