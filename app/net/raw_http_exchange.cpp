/*
 * Carries one request over a fresh TCP connection and collects the raw reply bytes, blocking the
 * calling thread. performRawExchange opens the socket, then either sends and receives directly or
 * hands the descriptor to a TLS session that does the same. The socket is non-blocking, so each
 * step tries its system call first and polls only when the call would wait, which is how the
 * deadline takes effect. A step returns a failure or nothing, and the first failure ends the
 * exchange. The server closing the connection marks the end of the reply.
 */
#include "net/raw_http_exchange.h"

#include "net/http_worker_pool.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace solvane::net {
namespace {

// Sole owner of a descriptor; -1 means none. Copying is disabled because two owners would close
// the same number twice.
class TcpSocket {
public:
    TcpSocket() = default;
    ~TcpSocket() { reset(); }
    TcpSocket(const TcpSocket &) = delete;
    TcpSocket &operator=(const TcpSocket &) = delete;

    int fd() const { return m_fd; }
    // Closes the descriptor held so far, so trying a further address releases the socket of the
    // failed one.
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

struct AddrInfoFree {
    void operator()(addrinfo *info) const { ::freeaddrinfo(info); }
};

// Starts a non-blocking connect and waits for its outcome. The descriptor goes into the socket
// before connecting, so it is closed on each failure path as well.
std::optional<RawFailure> connectOne(TcpSocket &socket, const addrinfo &target, RawDeadline deadline)
{
    const int fd = ::socket(target.ai_family, target.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, target.ai_protocol);
    if (fd < 0)
        return socketFailure(errno, QStringLiteral("connection failed"));
    socket.reset(fd);
    if (::connect(fd, target.ai_addr, target.ai_addrlen) == 0)
        return std::nullopt;
    // EINPROGRESS is the normal answer of a non-blocking connect; other errors are final.
    if (errno != EINPROGRESS)
        return socketFailure(errno, QStringLiteral("connection failed"));
    const int ready = pollUntil(fd, POLLOUT, deadline);
    if (ready == 0)
        return timeoutFailure(QStringLiteral("connection"));
    if (ready < 0)
        return socketFailure(errno, QStringLiteral("connection failed"));
    // poll also reports a refused connection as ready, so only SO_ERROR tells whether the connect
    // succeeded.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    if (error != 0)
        return socketFailure(error, QStringLiteral("connection failed"));
    return std::nullopt;
}

// Connects to the address (or each address of the name) in turn.
std::optional<RawFailure> openTcp(TcpSocket &socket, const RawExchangeRequest &request, RawDeadline deadline)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The port is passed as decimal text, so no service name has to be looked up.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const QByteArray address = request.address.toUtf8();
    const int lookup = ::getaddrinfo(address.constData(), QByteArray::number(request.port).constData(), &hints, &found);
    if (lookup != 0) {
        return RawFailure{HttpErrorKind::HostLookup,
                          QStringLiteral("failed host lookup: '%1' (%2)").arg(request.address, QString::fromLocal8Bit(gai_strerror(lookup))),
                          std::nullopt, true};
    }
    // Taken over only after the lookup succeeded, as getaddrinfo gives no list to free otherwise.
    std::unique_ptr<addrinfo, AddrInfoFree> owned(found);

    // One connect deadline covers all the targets together and never reaches past the whole
    // exchange's. With the defaults, a first target that uses 10 s leaves 5 s for the next.
    const RawDeadline connectDeadline = std::min(deadline, std::chrono::steady_clock::now() + request.connectTimeout);
    std::optional<RawFailure> failure;
    // Each failed target overwrites the failure, so the last one is reported.
    for (const addrinfo *target = found; target; target = target->ai_next) {
        failure = connectOne(socket, *target, connectDeadline);
        if (!failure)
            return std::nullopt;
    }
    return failure;
}

std::optional<RawFailure> sendPlain(int fd, const QByteArray &data, RawDeadline deadline)
{
    qsizetype written = 0;
    while (written < data.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE
        // signal. send may take only part of the data, hence the offset.
        const ssize_t sent = ::send(fd, data.constData() + written, size_t(data.size() - written), MSG_NOSIGNAL);
        if (sent >= 0) {
            written += sent;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return socketFailure(errno, QStringLiteral("sending the request"));
        if (auto failure = waitUntilReady(fd, POLLOUT, deadline, QStringLiteral("sending the request")))
            return failure;
    }
    return std::nullopt;
}

// Appends until the server closes, which recv reports as 0 and which counts as success. The limit
// is tested after each append, so out can hold up to one buffer more than maxBytes when the
// failure is returned.
std::optional<RawFailure> receivePlain(int fd, QByteArray &out, qint64 maxBytes, RawDeadline deadline)
{
    char buffer[16'384];
    for (;;) {
        const ssize_t received = ::recv(fd, buffer, sizeof buffer, 0);
        if (received == 0)
            return std::nullopt;
        if (received > 0) {
            out.append(buffer, received);
            if (out.size() > maxBytes)
                return replyTooLargeFailure(maxBytes);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return socketFailure(errno, QStringLiteral("reading the reply"));
        if (auto failure = waitUntilReady(fd, POLLIN, deadline, QStringLiteral("reading the reply")))
            return failure;
    }
}

} // namespace

RawExchangeOutcome performRawExchange(const RawExchangeRequest &request)
{
    // OpenSSL writes to the socket without MSG_NOSIGNAL, so the TLS path needs the signal held off
    // for the thread.
    blockSigpipeInThisThread();
    const RawDeadline deadline = std::chrono::steady_clock::now() + request.deadline;
    RawExchangeOutcome outcome;
    TcpSocket socket;
    if ((outcome.failure = openTcp(socket, request, deadline)))
        return outcome;

    if (!request.tls) {
        if (!(outcome.failure = sendPlain(socket.fd(), request.request, deadline)))
            outcome.failure = receivePlain(socket.fd(), outcome.reply, request.maxReplyBytes, deadline);
        return outcome;
    }

    // Declared after the socket and so destroyed before it: the session is freed while its
    // descriptor is still open.
    RawTlsSession tls;
    outcome.failure = tls.handshake(socket.fd(), request.tlsPolicy, deadline);
    // Copied even when the handshake failed, so the caller can still run its own pinning check on
    // the certificate.
    outcome.checkedPinnedHost = tls.checkedPinnedHost();
    outcome.peerCertificate = tls.peerCertificate();
    if (!outcome.failure && !(outcome.failure = tls.writeAll(request.request, deadline)))
        outcome.failure = tls.readUntilClose(outcome.reply, request.maxReplyBytes, deadline);
    tls.close();
    return outcome;
}

} // namespace solvane::net
