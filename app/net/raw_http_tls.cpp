/*
 * Runs TLS over an already connected non-blocking socket that someone else owns. After handshake
 * succeeds, writeAll and readUntilClose move the data and close says goodbye to the peer. Each
 * repeats its OpenSSL call until it finishes, polling the socket whenever OpenSSL asks for it.
 * Certificate pins act twice: the verify callback can accept a pinned certificate the trust store
 * rejects, and a check after the handshake refuses a certificate that is not pinned although the
 * store accepted it.
 */
#include "net/raw_http_tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace solvane::net {
namespace {

// What the verify callback needs to accept a pinned certificate that the
// trust store rejects.
struct PinContext {
    // Borrowed from the policy of the running handshake, not owned.
    const PinSet *pins;
    QString host;
};

// The slot is registered once per process; initialising a static local is thread-safe, so workers
// starting together share one index.
int pinContextIndex()
{
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// The first i2d_X509 call only measures, the second writes. It advances the pointer it is given,
// hence the separate cursor. A missing or unencodable certificate gives an empty array.
QByteArray derOf(X509 *certificate)
{
    if (!certificate)
        return {};
    const int length = i2d_X509(certificate, nullptr);
    if (length <= 0)
        return {};
    QByteArray der(length, Qt::Uninitialized);
    auto *cursor = reinterpret_cast<unsigned char *>(der.data());
    i2d_X509(certificate, &cursor);
    return der;
}

// OpenSSL calls this while it checks the chain; returning 0 aborts the handshake. A rejection is
// overruled only for a pinned host, and the certificate compared is the server's own, not the one
// in the chain where the error arose. A self-signed server certificate thus passes if its pin
// matches.
int verifyWithPins(int preverified, X509_STORE_CTX *store)
{
    if (preverified)
        return 1;
    auto *ssl = static_cast<SSL *>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    const auto *context = ssl ? static_cast<const PinContext *>(SSL_get_ex_data(ssl, pinContextIndex())) : nullptr;
    if (!context || !context->pins->isActive() || !context->pins->isPinnedHost(context->host))
        return 0;
    // A pinned certificate is trusted by its fingerprint alone.
    return context->pins->matches(derOf(X509_STORE_CTX_get0_cert(store))) ? 1 : 0;
}

// Takes the oldest entry off the thread's error queue, so a second call gives the next one, or an
// empty text.
QString openSslErrorText()
{
    const unsigned long code = ERR_get_error();
    if (code == 0)
        return {};
    char text[256] = {};
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromLatin1(text);
}

bool isIpAddress(const QString &host)
{
    unsigned char buffer[16];
    const QByteArray text = host.toLatin1();
    return inet_pton(AF_INET, text.constData(), buffer) == 1 || inet_pton(AF_INET6, text.constData(), buffer) == 1;
}

RawFailure tlsFailure(const QString &text) { return {HttpErrorKind::Tls, text, std::nullopt, false}; }

} // namespace

RawTlsSession::RawTlsSession() = default;

// SSL_set_fd leaves the descriptor with its owner, so freeing the session does not close it.
RawTlsSession::~RawTlsSession()
{
    if (m_ssl)
        SSL_free(m_ssl);
    if (m_context)
        SSL_CTX_free(m_context);
}

// Takes one call per session object, since the context and session pointers are set without
// freeing earlier ones. The call order matters: trust settings go into the context before SSL_new,
// which copies them into the session.
std::optional<RawFailure> RawTlsSession::handshake(int fd, const RawTlsPolicy &policy, RawDeadline deadline)
{
    ERR_clear_error();
    m_fd = fd;
    m_context = SSL_CTX_new(TLS_client_method());
    if (!m_context)
        return tlsFailure(QStringLiteral("tls handshake failed: cannot create the TLS context"));
    SSL_CTX_set_min_proto_version(m_context, TLS1_2_VERSION);
    // A peer that closes without close_notify ends the reply like a plain close.
    SSL_CTX_set_options(m_context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    // A given CA file replaces the system's trusted certificates; it is not added to them.
    const bool trustLoaded = policy.caFile.isEmpty()
        ? SSL_CTX_set_default_verify_paths(m_context) == 1
        : SSL_CTX_load_verify_locations(m_context, policy.caFile.toLocal8Bit().constData(), nullptr) == 1;
    if (!trustLoaded)
        return tlsFailure(QStringLiteral("tls handshake failed: cannot load the trusted certificates"));
    SSL_CTX_set_verify(m_context, SSL_VERIFY_PEER, verifyWithPins);

    m_ssl = SSL_new(m_context);
    if (!m_ssl || SSL_set_fd(m_ssl, fd) != 1)
        return tlsFailure(QStringLiteral("tls handshake failed: cannot create the TLS session"));
    const QByteArray host = policy.serverName.toUtf8();
    // An address is compared with the certificate's IP entries and sent without a server name,
    // because that extension carries DNS names only. For names, a wildcard must fill its whole
    // label: "*.example.com" can match, "w*.example.com" cannot.
    if (isIpAddress(policy.serverName)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl), host.constData());
    } else {
        SSL_set_tlsext_host_name(m_ssl, host.constData());
        SSL_set_hostflags(m_ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        SSL_set1_host(m_ssl, host.constData());
    }
    PinContext pinContext{&policy.pins, policy.serverName};
    SSL_set_ex_data(m_ssl, pinContextIndex(), &pinContext);

    // The handshake has its own limit but cannot outlast the whole exchange.
    const RawDeadline handshakeDeadline = std::min(deadline, std::chrono::steady_clock::now() + policy.handshakeTimeout);
    for (;;) {
        ERR_clear_error();
        const int result = SSL_connect(m_ssl);
        if (result == 1)
            break;
        // Saved at once, because later calls may change errno.
        const int savedErrno = errno;
        const int sslError = SSL_get_error(m_ssl, result);
        if (sslError == SSL_ERROR_WANT_READ || sslError == SSL_ERROR_WANT_WRITE) {
            if (auto failure = waitForIo(sslError, handshakeDeadline, QStringLiteral("tls handshake")))
                return failure;
            continue;
        }
        SSL_set_ex_data(m_ssl, pinContextIndex(), nullptr);
        return tlsFailure(QStringLiteral("tls handshake failed: ") + handshakeFailureReason(sslError, savedErrno));
    }
    SSL_set_ex_data(m_ssl, pinContextIndex(), nullptr);

    if (policy.pins.isActive() && policy.pins.isPinnedHost(policy.serverName)) {
        // Set before the comparison, so that a mismatch is reported to the caller as a checked
        // host too.
        m_checkedPinnedHost = true;
        // This getter hands over a reference, which must be freed after the copy is made.
        X509 *peer = SSL_get1_peer_certificate(m_ssl);
        if (peer) {
            m_peerCertificate = derOf(peer);
            X509_free(peer);
        }
        if (!m_peerCertificate || !policy.pins.matches(*m_peerCertificate))
            return tlsFailure(QStringLiteral("Certificate pinning failed for ") + policy.serverName);
    }
    return std::nullopt;
}

// Goes from the most telling source to the least: the certificate verdict, the OpenSSL error
// queue, the socket error, and last a plain end of stream. The queue must still be untouched since
// the failed call.
QString RawTlsSession::handshakeFailureReason(int sslError, int savedErrno) const
{
    const long verifyResult = SSL_get_verify_result(m_ssl);
    if (verifyResult != X509_V_OK)
        return QStringLiteral("certificate verify failed: ") + QString::fromLatin1(X509_verify_cert_error_string(verifyResult));
    const QString queued = openSslErrorText();
    if (!queued.isEmpty())
        return queued;
    if (sslError == SSL_ERROR_SYSCALL && savedErrno == ECONNRESET)
        return QStringLiteral("connection reset by peer");
    return QStringLiteral("unexpected eof (connection terminated during handshake)");
}

// The direction comes from OpenSSL, not from the operation: a read may have to send protocol data
// first, and a write may have to receive some.
std::optional<RawFailure> RawTlsSession::waitForIo(int sslError, RawDeadline deadline, const QString &what)
{
    return waitUntilReady(m_fd, sslError == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline, what);
}

std::optional<RawFailure> RawTlsSession::writeAll(const QByteArray &data, RawDeadline deadline)
{
    qsizetype written = 0;
    while (written < data.size()) {
        // SSL_get_error also looks at the thread's error queue, so a leftover entry would distort
        // its verdict on this call.
        ERR_clear_error();
        const int result = SSL_write(m_ssl, data.constData() + written, int(data.size() - written));
        if (result > 0) {
            written += result;
            continue;
        }
        const int savedErrno = errno;
        const int sslError = SSL_get_error(m_ssl, result);
        if (sslError == SSL_ERROR_WANT_READ || sslError == SSL_ERROR_WANT_WRITE) {
            if (auto failure = waitForIo(sslError, deadline, QStringLiteral("sending the request")))
                return failure;
            // The retry passes the same pointer and length, as OpenSSL requires after an
            // unfinished write.
            continue;
        }
        if (sslError == SSL_ERROR_SYSCALL && savedErrno != 0)
            return socketFailure(savedErrno, QStringLiteral("sending the request"));
        // Remaining errors bring no system error number and are reported as a reset connection.
        return socketFailure(ECONNRESET, QStringLiteral("sending the request"));
    }
    return std::nullopt;
}

// Like receivePlain, it appends until the peer closes and tests the limit after each append, so
// out may exceed maxBytes by up to one buffer on failure.
std::optional<RawFailure> RawTlsSession::readUntilClose(QByteArray &out, qint64 maxBytes, RawDeadline deadline)
{
    char buffer[16'384];
    for (;;) {
        ERR_clear_error();
        const int result = SSL_read(m_ssl, buffer, int(sizeof buffer));
        if (result > 0) {
            out.append(buffer, result);
            if (out.size() > maxBytes)
                return replyTooLargeFailure(maxBytes);
            continue;
        }
        const int savedErrno = errno;
        const int sslError = SSL_get_error(m_ssl, result);
        // The peer ended the TLS stream, which completes the reply.
        if (sslError == SSL_ERROR_ZERO_RETURN)
            return std::nullopt;
        if (sslError == SSL_ERROR_WANT_READ || sslError == SSL_ERROR_WANT_WRITE) {
            if (auto failure = waitForIo(sslError, deadline, QStringLiteral("reading the reply")))
                return failure;
            continue;
        }
        if (sslError == SSL_ERROR_SYSCALL && savedErrno != 0)
            return socketFailure(savedErrno, QStringLiteral("reading the reply"));
        if (sslError == SSL_ERROR_SYSCALL)
            return std::nullopt; // closed without close_notify
        return tlsFailure(QStringLiteral("tls failure while reading the reply: ") + openSslErrorText());
    }
}

// SSL_shutdown is an error before the handshake is complete, hence the test. The single call sends
// the closing message without waiting for the peer's.
void RawTlsSession::close()
{
    if (m_ssl && SSL_is_init_finished(m_ssl))
        SSL_shutdown(m_ssl);
}

} // namespace solvane::net
