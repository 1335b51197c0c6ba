#pragma once

#include "byte_stream.h"
#include "kernel_pipe.h"
#include "route_matcher.h"
#include "session_guard.h"
#include "traffic_ledger.h"
#include "upstream_connector.h"

#include <asio/steady_timer.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>
#include <string>

namespace vexcore {

class CoreLog;

// Test aid: connections to host fail on purpose, as an unexpected error in
// one of their handlers would: before their answer, or once relaying.
struct InjectedFault {
    std::string host;
    bool inRelay = false;
};

// What every inbound connection needs of the running proxy.
struct SessionContext {
    const RouteMatcher &router;
    TrafficLedger &ledger;
    PipePool &pipes;
    CoreLog &log;
    SessionTimeouts timeouts;
    std::vector<InjectedFault> injectedFaults;
};

// Longest wait for a connection to a destination.
inline constexpr std::chrono::milliseconds kUpstreamConnectLimit{10'000};

// The part the SOCKS and HTTP inbounds share: a client connection that must
// finish its request within the handshake limit, is routed, and then relayed.
// Its socket runs its handlers through guard (see GuardedExecutor): a handler
// that throws ends this connection as a refused node would.
class InboundSession {
public:
    enum class Outcome { Connected, Blocked, Failed };
    using DispatchHandler = std::function<void(Outcome, std::error_code, ByteStreamPtr)>;

    InboundSession(tcp::socket client, const SessionContext &context, std::shared_ptr<SessionGuard> guard);
    virtual ~InboundSession() = default;

    InboundSession(const InboundSession &) = delete;
    InboundSession &operator=(const InboundSession &) = delete;

protected:
    // Closes the client when its request has not arrived in time, and lets
    // the guard end the session.
    void armHandshakeLimit(std::shared_ptr<InboundSession> self);
    void requestComplete();
    // Called before the session writes its answer to the request.
    void answering() { m_answerDue = false; }
    // What the client is told when the session fails before its answer.
    virtual std::string failureAnswer() const = 0;

    // Routes host:port, writes the access-log entry and connects, directly or
    // through the node, unless blocked. A name no node protocol can carry
    // (empty, longer than 255 bytes, or with a NUL) fails as a name that does
    // not resolve.
    void dispatch(std::shared_ptr<InboundSession> self, const std::string &host, std::uint16_t port,
                  DispatchHandler done);
    // unansweredReply: see Relay::start.
    void relayTo(ByteStreamPtr upstream, std::string pendingUpload, std::string unansweredReply = {});
    void closeClient();

    tcp::socket m_client;
    const SessionContext &m_context;

private:
    void endAfterFailure(const std::shared_ptr<InboundSession> &self);

    asio::steady_timer m_handshakeTimer;
    std::shared_ptr<SessionGuard> m_guard;
    bool m_answerDue = false;
    bool m_ended = false;
    bool m_faultInRelay = false;
};

// "host:port", with an IPv6 host in brackets.
std::string destinationText(const std::string &host, std::uint16_t port);

} // namespace vexcore
