#pragma once

#include "net/raw_http_io.h"
#include "net/raw_http_tls.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

namespace solvane::net {

// One HTTP/1.1 exchange over one address: connect, TLS for https, write the
// request, read until the server closes.
struct RawExchangeRequest {
    QString address; // an IP address text, or a host name to look up
    quint16 port = 0;
    bool tls = false;
    RawTlsPolicy tlsPolicy;
    QByteArray request; // head and body, ready to send
    qint64 maxReplyBytes = 0;
    std::chrono::milliseconds connectTimeout{15'000};
    std::chrono::milliseconds deadline{30'000}; // the whole exchange
};

struct RawExchangeOutcome {
    QByteArray reply;
    std::optional<RawFailure> failure;
    bool checkedPinnedHost = false;
    std::optional<QByteArray> peerCertificate;
};

// Blocking; runs in a worker thread. Never throws.
RawExchangeOutcome performRawExchange(const RawExchangeRequest &request);

} // namespace solvane::net
