/*
 * Takes one SOCKS5 client from greeting to relay: it reads the greeting, answers with a method,
 * reads the request, has it dispatched and replies with the outcome. Each reading step parses what
 * m_buffer holds and, if that is too little, has readMore fetch exactly the missing bytes and call
 * the step again, so bytes after the handshake stay in the socket. Most replies are built in the
 * same buffer, which works because reads and writes take turns. The pending handlers hold a shared
 * pointer that keeps the session alive.
 */
#include "socks_session.h"

#include "socks_request.h"
#include "tcp_stream.h"

#include <asio/read.hpp>
#include <asio/write.hpp>

#include <algorithm>

namespace vexcore {
namespace {

constexpr std::uint8_t kMethodNone = 0xFF;
constexpr std::uint8_t kCommandConnect = 1;

// Reply codes.
constexpr std::uint8_t kSucceeded = 0;
constexpr std::uint8_t kGeneralFailure = 1;
constexpr std::uint8_t kNotAllowed = 2;
constexpr std::uint8_t kNetworkUnreachable = 3;
constexpr std::uint8_t kHostUnreachable = 4;
constexpr std::uint8_t kConnectionRefused = 5;
constexpr std::uint8_t kCommandNotSupported = 7;

// A refusal: the code and an empty IPv4 address.
std::string failureReply(std::uint8_t code)
{
    // Four head bytes, four of address and two of port; whatever is not set below stays zero.
    std::string reply(10, '\0');
    reply[0] = static_cast<char>(kSocksVersion);
    reply[1] = static_cast<char>(code);
    reply[3] = static_cast<char>(kSocksIPv4Type);
    return reply;
}

// Timeouts and failed lookups are told to the client as an unreachable host, and anything without
// a code of its own as a general failure.
std::uint8_t replyCodeFor(std::error_code error)
{
    if (error == asio::error::connection_refused)
        return kConnectionRefused;
    if (error == asio::error::network_unreachable)
        return kNetworkUnreachable;
    if (error == asio::error::host_unreachable || error == asio::error::timed_out
        || error == asio::error::host_not_found || error == asio::error::host_not_found_try_again)
        return kHostUnreachable;
    return kGeneralFailure;
}

} // namespace

void SocksSession::start()
{
    // Armed before the first read, so that a client that connects and sends nothing is covered
    // too.
    armHandshakeLimit(shared_from_this());
    readGreeting(0);
}

// Both counts are totals from the start of m_buffer. A message larger than the buffer ends the
// connection, and so does a request for no more than is already there, which would otherwise parse
// the same bytes over and over.
void SocksSession::readMore(std::size_t have, std::size_t needed, std::function<void(std::size_t)> next)
{
    if (needed > m_buffer.size() || needed <= have) {
        closeClient();
        return;
    }
    // The callbacks given as next capture only this, so it is this pointer that keeps the session
    // alive until they have run.
    auto self = shared_from_this();
    asio::async_read(m_client, asio::buffer(m_buffer.data() + have, needed - have),
                     [self, needed, next = std::move(next)](std::error_code error, std::size_t) {
                         if (error) {
                             self->closeClient();
                             return;
                         }
                         // async_read completes without error only when every byte asked for has
                         // come, so the total is now exactly needed.
                         next(needed);
                     });
}

void SocksSession::readGreeting(std::size_t have)
{
    const SocksGreeting greeting = parseSocksGreeting(m_buffer.data(), have);
    if (greeting.status == SocksParse::Status::NeedMore) {
        readMore(have, greeting.size, [this](std::size_t total) { readGreeting(total); });
        return;
    }
    if (greeting.status != SocksParse::Status::Complete) {
        closeClient();
        return;
    }
    const bool noAuth = greeting.offersNoAuth;
    // The greeting is fully parsed, so its bytes can be overwritten. The buffer must then stay
    // untouched until the write completes, which is why the next read starts in the handler.
    m_buffer[0] = kSocksVersion;
    m_buffer[1] = noAuth ? kSocksNoAuthMethod : kMethodNone;
    auto self = shared_from_this();
    asio::async_write(m_client, asio::buffer(m_buffer.data(), 2), [self, noAuth](std::error_code error, std::size_t) {
        // A client that does not offer the method without authentication still gets its answer
        // before the close.
        if (error || !noAuth) {
            self->closeClient();
            return;
        }
        // Starts from zero, as the greeting was read to its exact end; a request sent along with
        // it is still in the socket.
        self->readRequest(0);
    });
}

void SocksSession::readRequest(std::size_t have)
{
    // The whole request is read before any answer, so that no unread bytes
    // turn the close into a reset that swallows the reply.
    SocksRequest request = parseSocksRequest(m_buffer.data(), have);
    switch (request.status) {
    case SocksParse::Status::NeedMore:
        readMore(have, request.size, [this](std::size_t total) { readRequest(total); });
        return;
    case SocksParse::Status::Broken:
        closeClient();
        return;
    case SocksParse::Status::Refused:
        requestComplete();
        replyAndClose(request.refusal);
        return;
    case SocksParse::Status::Complete:
        break;
    }
    // Kept in a member because connectTo is given only the host and the port.
    m_command = request.command;
    connectTo(std::move(request.host), request.port);
}

void SocksSession::connectTo(std::string host, std::uint16_t port)
{
    requestComplete();
    // Other commands are turned down here, after the request has been read whole, and nothing is
    // dispatched for them.
    if (m_command != kCommandConnect) {
        replyAndClose(kCommandNotSupported);
        return;
    }
    auto self = shared_from_this();
    // The handler holds self, so the session outlives the attempt however long it takes; each
    // outcome leads to one reply, and error is looked at only for Failed.
    dispatch(self, host, port, [self](Outcome outcome, std::error_code error, ByteStreamPtr upstream) {
        switch (outcome) {
        case Outcome::Blocked:
            self->replyAndClose(kNotAllowed);
            break;
        case Outcome::Failed:
            self->replyAndClose(replyCodeFor(error));
            break;
        case Outcome::Connected:
            self->replyConnected(std::move(upstream));
            break;
        }
    });
}

std::string SocksSession::failureAnswer() const { return failureReply(kGeneralFailure); }

void SocksSession::replyAndClose(std::uint8_t code)
{
    answering();
    // The reply has a string of its own, which the handler holds until the write is done. The
    // client is closed whether or not the write succeeded.
    auto reply = std::make_shared<std::string>(failureReply(code));
    auto self = shared_from_this();
    asio::async_write(m_client, asio::buffer(*reply), [self, reply](std::error_code, std::size_t) { self->closeClient(); });
}

void SocksSession::replyConnected(ByteStreamPtr upstream)
{
    // The bound address is known for a direct connection only; through a node
    // the reply carries zeros.
    std::error_code error = asio::error::address_family_not_supported;
    tcp::endpoint bound;
    // The error set above stands unless the upstream is a plain TCP stream; then local_endpoint
    // clears it or sets its own. From here on, error means that there is no address to report.
    if (auto *direct = dynamic_cast<TcpStream *>(upstream.get()))
        bound = direct->socket().local_endpoint(error);
    std::size_t size = 0;
    m_buffer[size++] = kSocksVersion;
    m_buffer[size++] = kSucceeded;
    m_buffer[size++] = 0;
    // The reply takes 22 bytes with an IPv6 address and 10 otherwise. Checking error first sends
    // the unknown case to the IPv4 branch, where address and port are zeros.
    if (!error && bound.address().is_v6()) {
        m_buffer[size++] = kSocksIPv6Type;
        const auto raw = bound.address().to_v6().to_bytes();
        size = static_cast<std::size_t>(std::copy(raw.begin(), raw.end(), m_buffer.begin() + size) - m_buffer.begin());
    } else {
        m_buffer[size++] = kSocksIPv4Type;
        const auto raw = error ? asio::ip::address_v4::bytes_type{} : bound.address().to_v4().to_bytes();
        size = static_cast<std::size_t>(std::copy(raw.begin(), raw.end(), m_buffer.begin() + size) - m_buffer.begin());
    }
    const std::uint16_t port = error ? 0 : bound.port();
    // High byte first: port 1080 goes out as 0x04 0x38.
    m_buffer[size++] = static_cast<std::uint8_t>(port >> 8);
    m_buffer[size++] = static_cast<std::uint8_t>(port & 0xFF);

    answering();
    auto self = shared_from_this();
    // The handler owns the upstream while the reply is being written, and is mutable so that it
    // can move it on to the relay.
    asio::async_write(m_client, asio::buffer(m_buffer.data(), size),
                      [self, upstream = std::move(upstream)](std::error_code writeError, std::size_t) mutable {
                          if (writeError) {
                              // No relay has taken the upstream over yet, so it is closed here
                              // along with the client.
                              upstream->close();
                              self->closeClient();
                              return;
                          }
                          // Relaying starts only once the reply is out, so no upstream byte can
                          // reach the client ahead of it.
                          self->relayTo(std::move(upstream), {});
                      });
}

} // namespace vexcore
