#include "inbound_session.h"

#include "node_dialer.h"
#include "relay.h"
#include "tcp_stream.h"

namespace vexcore {

std::string destinationText(const std::string &host, std::uint16_t port)
{
    const bool bracket = host.find(':') != std::string::npos;
    return (bracket ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

InboundSession::InboundSession(tcp::socket client, const SessionContext &context)
    : m_client(std::move(client))
    , m_context(context)
    , m_handshakeTimer(m_client.get_executor())
{
}

void InboundSession::armHandshakeLimit(std::shared_ptr<InboundSession> self)
{
    m_handshakeTimer.expires_after(m_context.timeouts.handshake);
    m_handshakeTimer.async_wait([self](std::error_code error) {
        if (!error)
            self->closeClient();
    });
}

void InboundSession::dispatch(std::shared_ptr<InboundSession> self, const std::string &host, std::uint16_t port,
                              DispatchHandler done)
{
    const OutboundSpec &outbound = m_context.router.route(host);
    m_context.ledger.recordAccess(destinationText(host, port), outbound.tag);
    if (outbound.kind == OutboundKind::Block) {
        done(Outcome::Blocked, {}, nullptr);
        return;
    }
    if (outbound.kind == OutboundKind::Node) {
        dialThroughNode(m_context.io, *outbound.node, host, port, kUpstreamConnectLimit,
                        [self, done = std::move(done)](std::error_code error, ByteStreamPtr upstream) {
                            done(error ? Outcome::Failed : Outcome::Connected, error, std::move(upstream));
                        });
        return;
    }
    connectUpstream(m_context.io, host, port, kUpstreamConnectLimit,
                    [self, done = std::move(done)](std::error_code error, tcp::socket upstream) {
                        done(error ? Outcome::Failed : Outcome::Connected, error,
                             error ? nullptr : std::make_shared<TcpStream>(std::move(upstream)));
                    });
}

void InboundSession::relayTo(ByteStreamPtr upstream, std::string pendingUpload, std::string unansweredReply)
{
    const auto executor = m_client.get_executor();
    auto relay = std::make_shared<Relay>(executor, std::make_shared<TcpStream>(std::move(m_client)), std::move(upstream),
                                         m_context.ledger, m_context.timeouts.idle);
    relay->start(std::move(pendingUpload), std::move(unansweredReply));
}

void InboundSession::closeClient()
{
    std::error_code ignored;
    m_client.close(ignored);
}

} // namespace vexcore
