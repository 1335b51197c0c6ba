#pragma once

#include "inbound_session.h"

#include <array>

namespace vexcore {

// One client of the SOCKS5 inbound: no authentication, CONNECT to an IPv4,
// IPv6 or domain target.
class SocksSession : public InboundSession, public std::enable_shared_from_this<SocksSession> {
public:
    using InboundSession::InboundSession;

    void start();

private:
    void readMethods(std::size_t count);
    void readRequest();
    void readAddress(std::uint8_t addressType);
    void readDomain(std::size_t length);
    void connectTo(std::string host, std::uint16_t port);
    void replyAndClose(std::uint8_t code);
    void replyConnected(ByteStreamPtr upstream);

    // Large enough for the longest request (a 255-byte domain and the port).
    std::array<std::uint8_t, 262> m_buffer{};
    std::uint8_t m_command = 0;
};

} // namespace vexcore
