#pragma once

#include "inbound_session.h"
#include "socks_request.h"

#include <array>
#include <functional>

namespace vexcore {

// One client of the SOCKS5 inbound: no authentication, CONNECT to an IPv4,
// IPv6 or domain target.
class SocksSession : public InboundSession, public std::enable_shared_from_this<SocksSession> {
public:
    using InboundSession::InboundSession;

    void start();

protected:
    std::string failureAnswer() const override;

private:
    // have: the bytes of the message already in m_buffer.
    void readGreeting(std::size_t have);
    void readRequest(std::size_t have);
    // Reads until needed bytes of the message are in m_buffer, then calls next with that count.
    void readMore(std::size_t have, std::size_t needed, std::function<void(std::size_t)> next);
    void connectTo(std::string host, std::uint16_t port);
    void replyAndClose(std::uint8_t code);
    void replyConnected(ByteStreamPtr upstream);

    std::array<std::uint8_t, kMaxSocksMessage> m_buffer{};
    std::uint8_t m_command = 0;
};

} // namespace vexcore
