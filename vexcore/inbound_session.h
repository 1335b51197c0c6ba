#pragma once

#include "byte_stream.h"
#include "route_matcher.h"
#include "traffic_ledger.h"
#include "upstream_connector.h"

#include <asio/steady_timer.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace vexcore {

// What every inbound connection needs of the running proxy.
struct SessionContext {
    asio::io_context &io;
    const RouteMatcher &router;
    TrafficLedger &ledger;
    SessionTimeouts timeouts;
};

// Longest wait for a connection to a destination.
inline constexpr std::chrono::milliseconds kUpstreamConnectLimit{10'000};

// The part the SOCKS and HTTP inbounds share: a client connection that must
// finish its request within the handshake limit, is routed, and then relayed.
class InboundSession {
public:
    enum class Outcome { Connected, Blocked, Failed };
    using DispatchHandler = std::function<void(Outcome, std::error_code, ByteStreamPtr)>;

    InboundSession(tcp::socket client, const SessionContext &context);
    virtual ~InboundSession() = default;

    InboundSession(const InboundSession &) = delete;
    InboundSession &operator=(const InboundSession &) = delete;

protected:
    // Closes the client when its request has not arrived in time.
    void armHandshakeLimit(std::shared_ptr<InboundSession> self);
    void requestComplete() { m_handshakeTimer.cancel(); }

    // Routes host:port, writes the access-log entry and connects, directly or
    // through the node, unless blocked.
    void dispatch(std::shared_ptr<InboundSession> self, const std::string &host, std::uint16_t port,
                  DispatchHandler done);
    // unansweredReply: see Relay::start.
    void relayTo(ByteStreamPtr upstream, std::string pendingUpload, std::string unansweredReply = {});
    void closeClient();

    tcp::socket m_client;
    const SessionContext &m_context;

private:
    asio::steady_timer m_handshakeTimer;
};

// "host:port", with an IPv6 host in brackets.
std::string destinationText(const std::string &host, std::uint16_t port);

} // namespace vexcore
