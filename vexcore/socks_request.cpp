/*
 * Reads the two client messages of a SOCKS5 handshake from a buffer that may hold only part of
 * them. The parsers keep no state: each call starts again at the first byte and either names the
 * total size needed or returns the finished message. The caller repeats the call with more bytes
 * until the status is something other than NeedMore.
 */
#include "socks_request.h"

#include <asio/ip/address_v4.hpp>
#include <asio/ip/address_v6.hpp>

#include <algorithm>

namespace vexcore {
namespace {

constexpr std::size_t kRequestHeadSize = 4;
constexpr std::size_t kPortSize = 2;

template<typename Parse>
Parse needMore(std::size_t size)
{
    Parse parse;
    parse.status = SocksParse::Status::NeedMore;
    parse.size = size;
    return parse;
}

// The caller must have checked that 4 bytes (IPv4) or 16 bytes are there; every type but IPv4 is
// read as IPv6.
std::string addressText(const std::uint8_t *bytes, std::uint8_t type)
{
    if (type == kSocksIPv4Type) {
        asio::ip::address_v4::bytes_type raw;
        std::copy_n(bytes, raw.size(), raw.begin());
        return asio::ip::address_v4(raw).to_string();
    }
    asio::ip::address_v6::bytes_type raw;
    std::copy_n(bytes, raw.size(), raw.begin());
    return asio::ip::address_v6(raw).to_string();
}

} // namespace

SocksGreeting parseSocksGreeting(const std::uint8_t *bytes, std::size_t size)
{
    if (size < 2)
        return needMore<SocksGreeting>(2);
    SocksGreeting greeting;
    // A fresh result has the status Broken, so returning it untouched reports a wrong version.
    if (bytes[0] != kSocksVersion)
        return greeting;
    // The second byte counts the methods: 05 02 00 02 is whole at 4 bytes. A count of zero is
    // complete at 2 and offers nothing.
    const std::size_t whole = 2 + bytes[1];
    if (size < whole)
        return needMore<SocksGreeting>(whole);
    greeting.status = SocksParse::Status::Complete;
    greeting.size = whole;
    greeting.offersNoAuth = std::find(bytes + 2, bytes + whole, kSocksNoAuthMethod) != bytes + whole;
    return greeting;
}

SocksRequest parseSocksRequest(const std::uint8_t *bytes, std::size_t size)
{
    if (size < kRequestHeadSize)
        return needMore<SocksRequest>(kRequestHeadSize);
    SocksRequest request;
    if (bytes[0] != kSocksVersion)
        return request;
    const std::uint8_t type = bytes[3];
    std::size_t addressStart = kRequestHeadSize;
    std::size_t addressSize = 0;
    switch (type) {
    case kSocksIPv4Type:
        addressSize = 4;
        break;
    case kSocksIPv6Type:
        addressSize = 16;
        break;
    case kSocksDomainType:
        // A domain's length is in the fifth byte, so that byte is asked for before the whole size
        // can be known. For example.com the sizes asked for are 4, then 5, then 5 + 11 + 2 = 18.
        if (size < kRequestHeadSize + 1)
            return needMore<SocksRequest>(kRequestHeadSize + 1);
        addressStart = kRequestHeadSize + 1;
        addressSize = bytes[kRequestHeadSize];
        break;
    default:
        // Refused on the head alone: without a known type, the length of the rest cannot be told.
        request.status = SocksParse::Status::Refused;
        request.refusal = kSocksAddressNotSupported;
        return request;
    }
    // 10 bytes for IPv4 and 22 for IPv6. Nothing past the head or the domain length is read until
    // all of them are there.
    const std::size_t whole = addressStart + addressSize + kPortSize;
    if (size < whole)
        return needMore<SocksRequest>(whole);
    request.status = SocksParse::Status::Complete;
    request.size = whole;
    // Passed on unjudged; the caller decides which commands it serves.
    request.command = bytes[1];
    const std::uint8_t *address = bytes + addressStart;
    request.host = type == kSocksDomainType ? std::string(reinterpret_cast<const char *>(address), addressSize)
                                       : addressText(address, type);
    const std::uint8_t *port = address + addressSize;
    // High byte first: 0x01 0xBB is port 443.
    request.port = static_cast<std::uint16_t>((port[0] << 8) | port[1]);
    return request;
}

} // namespace vexcore
