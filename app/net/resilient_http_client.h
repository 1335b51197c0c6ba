#pragma once

#include "net/http_error.h"
#include "net/http_headers.h"
#include "net/http_result.h"
#include "net/http_transport_settings.h"
#include "util/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace solvane::net {

class CurlHttpClient;

// The one way the application talks HTTP to the provider and to subscription
// servers. Requests go through the full client (own name resolution, TLS 1.2+,
// time-outs, the application's User-Agent); when that fails at the connection
// (time-out, reset, refused, name lookup, TLS, an unreadable reply) the same
// request is repeated over the raw HTTP/1.1 path. A 4xx or 5xx reply of the
// client is a failure and is not repeated; the raw path returns any status.
// Redirects of a GET are followed hop by hop as RedirectChain allows, each
// hop's host resolved like the first; a hop that fails at the connection is
// repeated over the raw path with that hop's URL and headers.
//
// Failures are HttpError (TransportException for socket failures of the raw
// path); see HttpErrorKind for the kinds.
class ResilientHttpClient {
public:
    explicit ResilientHttpClient(HttpTransportSettings settings = {});
    ~ResilientHttpClient();

    static ResilientHttpClient &instance();
    // Installs a client (not owned); nullptr restores the process-wide one.
    static void setInstance(ResilientHttpClient *client);

    // Creates the client once. Throws HttpError (ClientSetup) and stays not
    // ready, so the next request tries again.
    QCoro::Task<> initHttpClient();
    bool isReady() const { return m_client != nullptr; }

    QCoro::Task<HttpResult> httpGet(QString url, HttpHeaders headers = {}, qint64 maxBodyBytes = kDefaultMaxBodyBytes);
    // Posts body as JSON text with "Content-Type: application/json" unless the
    // caller's headers set another.
    QCoro::Task<HttpResult> httpPost(QString url, util::Json body, HttpHeaders headers = {},
                                     qint64 maxBodyBytes = kDefaultMaxBodyBytes);

    const HttpTransportSettings &settings() const { return m_settings; }

    // Whether a failure of the client path is repeated over the raw path.
    static bool shouldFallBack(const HttpError &error);

private:
    QCoro::Task<HttpResult> send(QString method, QString url, HttpHeaders headers, std::optional<util::Json> body,
                                 qint64 maxBodyBytes);
    QCoro::Task<CurlHttpClient *> getHttpClient();

    HttpTransportSettings m_settings;
    std::unique_ptr<CurlHttpClient> m_client;
};

// The process-wide client's requests.
QCoro::Task<HttpResult> httpGet(QString url, HttpHeaders headers = {}, qint64 maxBodyBytes = kDefaultMaxBodyBytes);
QCoro::Task<HttpResult> httpPost(QString url, util::Json body, HttpHeaders headers = {},
                                 qint64 maxBodyBytes = kDefaultMaxBodyBytes);

} // namespace solvane::net
