#pragma once

#include "net/http_certificate_pinning.h"
#include "net/raw_http_io.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

struct ssl_ctx_st;
struct ssl_st;

namespace solvane::net {

struct RawTlsPolicy {
    QString serverName; // the URL's host: SNI and the name the certificate must carry
    QString caFile;     // empty: the system's trusted roots
    PinSet pins;
    std::chrono::milliseconds handshakeTimeout{15'000};
};

// The TLS side of one raw connection: TLS 1.2 or later, the peer's certificate
// chain and host name verified, SNI sent. Blocking, for a worker thread.
class RawTlsSession {
public:
    RawTlsSession();
    ~RawTlsSession();
    RawTlsSession(const RawTlsSession &) = delete;
    RawTlsSession &operator=(const RawTlsSession &) = delete;

    // Runs the handshake over the connected socket fd (not owned), then the
    // pin check of a pinned host.
    std::optional<RawFailure> handshake(int fd, const RawTlsPolicy &policy, RawDeadline deadline);
    std::optional<RawFailure> writeAll(const QByteArray &data, RawDeadline deadline);
    // Appends what the peer sends until it closes; fails past maxBytes.
    std::optional<RawFailure> readUntilClose(QByteArray &out, qint64 maxBytes, RawDeadline deadline);
    // Sends close_notify without waiting for the peer's.
    void close();

    // Whether the handshake met a pinned host, and the peer certificate (DER)
    // it showed, for the pinning bookkeeping on the UI thread.
    bool checkedPinnedHost() const { return m_checkedPinnedHost; }
    const std::optional<QByteArray> &peerCertificate() const { return m_peerCertificate; }

private:
    std::optional<RawFailure> waitForIo(int sslError, RawDeadline deadline, const QString &what);
    QString handshakeFailureReason(int sslError, int savedErrno) const;

    ssl_ctx_st *m_context = nullptr;
    ssl_st *m_ssl = nullptr;
    int m_fd = -1;
    bool m_checkedPinnedHost = false;
    std::optional<QByteArray> m_peerCertificate;
};

} // namespace solvane::net
