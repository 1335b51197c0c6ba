#pragma once

#include "net/http_headers.h"
#include "net/http_result.h"
#include "net/http_transport_settings.h"

#include <QByteArray>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace solvane::net {

// One answer of the client path.
struct CurlReply {
    HttpResult result;
    // Where a redirect points (absolute), empty for other answers.
    QUrl location;
};

// The full HTTP client of the transport, on libcurl: any HTTP version the
// server offers, TLS 1.2 or later with the peer verified, the transport's
// time-outs, idle connections kept for the keep-alive time, proxy variables of
// the environment ignored, names resolved by the caller. Redirects are not
// followed here: libcurl would send the caller's headers to any host and
// resolve new hosts itself, so the caller decides on each hop. Transfers run
// in network worker threads.
class CurlHttpClient {
public:
    // Initialises libcurl once per process. Throws HttpError (ClientSetup).
    explicit CurlHttpClient(HttpTransportSettings settings);
    ~CurlHttpClient();
    CurlHttpClient(const CurlHttpClient &) = delete;
    CurlHttpClient &operator=(const CurlHttpClient &) = delete;

    // Sends one request to the URL's host at the given addresses. A reply with
    // a status of 400 or more is a failure (HttpError, Status). Headers are sent
    // as given; without a User-Agent of the caller the application's is sent.
    QCoro::Task<CurlReply> send(QString method, QUrl url, HttpHeaders headers, std::optional<QByteArray> body,
                                 qint64 maxBodyBytes, QStringList addresses);

    struct HandlePool;

private:
    HttpTransportSettings m_settings;
    std::shared_ptr<HandlePool> m_pool;
};

} // namespace solvane::net
