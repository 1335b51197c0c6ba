/*
 * Takes a client connection through the steps that do not depend on the inbound protocol. A
 * derived session calls armHandshakeLimit first, requestComplete once the request is read,
 * dispatch to obtain an upstream stream and relayTo to hand both sides to a Relay. The ending
 * given to the guard changes on the way: at first it ends this session, after relayTo it fails the
 * relay. m_answerDue and m_ended record how far the session has come, so that a failure sends at
 * most one answer and a connection completed too late is closed.
 */
#include "inbound_session.h"

#include "node_dialer.h"
#include "relay.h"
#include "target_address.h"
#include "tcp_stream.h"

#include <asio/write.hpp>

#include <stdexcept>

namespace vexcore {
namespace {

// Test aid: a stream whose first read fails with an exception once it completes.
class FaultingStream : public ByteStream {
public:
    explicit FaultingStream(ByteStreamPtr inner)
        : m_inner(std::move(inner))
    {
    }

    void readSome(asio::mutable_buffer buffer, IoHandler) override
    {
        // The reader's own handler is dropped and never called; the exception leaves through
        // whatever runs the inner stream's completion.
        m_inner->readSome(buffer, [](std::error_code, std::size_t) { throw std::runtime_error("injected fault"); });
    }
    void write(asio::const_buffer buffer, IoHandler done) override { m_inner->write(buffer, std::move(done)); }
    void shutdownSend() override { m_inner->shutdownSend(); }
    void close() override { m_inner->close(); }

private:
    ByteStreamPtr m_inner;
};

} // namespace

std::string destinationText(const std::string &host, std::uint16_t port)
{
    // A colon can only come from an IPv6 address here: "::1" with port 443 gives "[::1]:443".
    const bool bracket = host.find(':') != std::string::npos;
    return (bracket ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

InboundSession::InboundSession(tcp::socket client, const SessionContext &context, std::shared_ptr<SessionGuard> guard)
    : m_client(std::move(client))
    , m_context(context)
    , m_handshakeTimer(m_client.get_executor())
    , m_guard(std::move(guard))
{
}

void InboundSession::armHandshakeLimit(std::shared_ptr<InboundSession> self)
{
    // Weak, because the session owns the guard: a shared pointer stored there would keep both
    // alive for good.
    m_guard->setEnding([weak = std::weak_ptr<InboundSession>(self)] {
        if (auto session = weak.lock())
            session->endAfterFailure(session);
    });
    m_handshakeTimer.expires_after(m_context.timeouts.handshake);
    // The wait holds the session until it fires or is cancelled; a cancelled wait arrives with an
    // error and closes nothing.
    m_handshakeTimer.async_wait([self](std::error_code error) {
        if (!error)
            self->closeClient();
    });
}

void InboundSession::requestComplete()
{
    m_handshakeTimer.cancel();
    m_answerDue = true;
}

void InboundSession::endAfterFailure(const std::shared_ptr<InboundSession> &self)
{
    // Set first, so that a connection attempt still under way finds it in unlessEnded.
    m_ended = true;
    m_handshakeTimer.cancel();
    // Either the request is not complete or an answer has already begun; a second one would
    // corrupt the reply, so the client is only closed.
    if (!m_answerDue) {
        closeClient();
        return;
    }
    // Cleared before the write, so that another failure takes the closing branch above.
    m_answerDue = false;
    auto answer = std::make_shared<std::string>(failureAnswer());
    asio::async_write(m_client, asio::buffer(*answer),
                      [self, answer](std::error_code, std::size_t) { self->closeClient(); });
}

void InboundSession::dispatch(std::shared_ptr<InboundSession> self, const std::string &host, std::uint16_t port,
                              DispatchHandler done)
{
    // Refused before routing and logging, so such a name leaves no access entry.
    if (!isCarriableHost(host)) {
        done(Outcome::Failed, asio::error::host_not_found, nullptr);
        return;
    }
    const std::string destination = destinationText(host, port);
    m_guard->setDestination(destination);
    for (const InjectedFault &fault : m_context.injectedFaults) {
        if (fault.host != host)
            continue;
        // Leaves dispatch as an exception, without calling done; a fault meant for the relay is
        // only noted here for relayTo.
        if (!fault.inRelay)
            throw std::runtime_error("injected fault");
        m_faultInRelay = true;
    }
    const OutboundSpec &outbound = m_context.router.route(host);
    // Written before the outcome is known, so blocked and failed destinations are in the log too.
    m_context.ledger.recordAccess(destination, outbound.tag);
    if (outbound.kind == OutboundKind::Block) {
        done(Outcome::Blocked, {}, nullptr);
        return;
    }
    // A session that failed meanwhile lets go of what it connected.
    auto unlessEnded = [self, done = std::move(done)](Outcome outcome, std::error_code error, ByteStreamPtr upstream) {
        // done is not called any more, since the failure has already dealt with the client; the
        // late stream has no other user and is closed.
        if (self->m_ended) {
            if (upstream)
                upstream->close();
            return;
        }
        done(outcome, error, std::move(upstream));
    };
    const auto executor = m_client.get_executor();
    if (outbound.kind == OutboundKind::Node) {
        dialThroughNode(executor, *outbound.node, host, port, kUpstreamConnectLimit,
                        [unlessEnded = std::move(unlessEnded)](std::error_code error, ByteStreamPtr upstream) {
                            unlessEnded(error ? Outcome::Failed : Outcome::Connected, error, std::move(upstream));
                        });
        return;
    }
    // Any kind other than Block and Node connects directly.
    connectUpstream(executor, host, port, kUpstreamConnectLimit,
                    [unlessEnded = std::move(unlessEnded)](std::error_code error, tcp::socket upstream) {
                        // The socket is wrapped so that the relay sees the same stream interface
                        // as for a node; after an error there is no stream to pass.
                        unlessEnded(error ? Outcome::Failed : Outcome::Connected, error,
                                    error ? nullptr : std::make_shared<TcpStream>(std::move(upstream)));
                    });
}

void InboundSession::relayTo(ByteStreamPtr upstream, std::string pendingUpload, std::string unansweredReply)
{
    if (m_faultInRelay)
        upstream = std::make_shared<FaultingStream>(std::move(upstream));
    // Fetched before m_client is moved from in the next statement.
    const auto executor = m_client.get_executor();
    auto relay = std::make_shared<Relay>(executor, std::make_shared<TcpStream>(std::move(m_client)), std::move(upstream),
                                         m_context.ledger, m_context.pipes, m_context.timeouts.idle);
    // From here on the relay is the session: a failure ends it.
    m_guard->setEnding([weak = std::weak_ptr<Relay>(relay)] {
        if (auto running = weak.lock())
            running->fail();
    });
    relay->start(std::move(pendingUpload), std::move(unansweredReply));
}

void InboundSession::closeClient()
{
    // Taking the error code keeps close from throwing; its result changes nothing for a client
    // being dropped.
    std::error_code ignored;
    m_client.close(ignored);
}

} // namespace vexcore
