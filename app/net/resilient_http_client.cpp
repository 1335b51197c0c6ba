/*
 * Sends each request through a curl-based client over addresses looked up here, and repeats a hop
 * over the raw HTTP path when that client fails in a way shouldFallBack accepts. The public get
 * and post calls only prepare their arguments; send does the work, walking a RedirectChain one hop
 * at a time. The curl client is made on first use and shared by later requests. The free functions
 * at the end go to whichever instance is in force when they are called.
 */
#include "net/resilient_http_client.h"

#include "net/http_curl_client.h"
#include "net/http_redirect.h"
#include "net/http_request_target.h"
#include "net/name_resolver.h"
#include "net/raw_http_request.h"

namespace solvane::net {
namespace {

// Returns the pointer by reference, so setInstance can assign through it and instance() can read
// the same variable.
ResilientHttpClient *&installedClient()
{
    static ResilientHttpClient *client = nullptr;
    return client;
}

} // namespace

ResilientHttpClient::ResilientHttpClient(HttpTransportSettings settings)
    : m_settings(std::move(settings))
{
}

// Defined here and not in the header, because unique_ptr needs the complete CurlHttpClient type to
// delete it and the header only declares the name.
ResilientHttpClient::~ResilientHttpClient() = default;

ResilientHttpClient &ResilientHttpClient::instance()
{
    static ResilientHttpClient *processWide = new ResilientHttpClient; // lives for the whole run
    return installedClient() ? *installedClient() : *processWide;
}

void ResilientHttpClient::setInstance(ResilientHttpClient *client) { installedClient() = client; }

QCoro::Task<> ResilientHttpClient::initHttpClient()
{
    // Creation does not wait on anything, so overlapping callers on the UI
    // thread cannot interleave here.
    if (!m_client)
        m_client = std::make_unique<CurlHttpClient>(m_settings);
    // The co_return makes this function a coroutine, as its Task return type needs, although
    // nothing in it is awaited.
    co_return;
}

QCoro::Task<CurlHttpClient *> ResilientHttpClient::getHttpClient()
{
    if (!m_client)
        co_await initHttpClient();
    co_return m_client.get();
}

bool ResilientHttpClient::shouldFallBack(const HttpError &error)
{
    return error.isConnectionFailure() || error.kind() == HttpErrorKind::Protocol;
}

QCoro::Task<HttpResult> ResilientHttpClient::httpGet(QString url, HttpHeaders headers, qint64 maxBodyBytes)
{
    return send(QStringLiteral("GET"), std::move(url), std::move(headers), std::nullopt, maxBodyBytes);
}

QCoro::Task<HttpResult> ResilientHttpClient::httpPost(QString url, util::Json body, HttpHeaders headers,
                                                      qint64 maxBodyBytes)
{
    HttpHeaders withType{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
    withType.merge(headers);
    return send(QStringLiteral("POST"), std::move(url), std::move(withType), std::move(body), maxBodyBytes);
}

QCoro::Task<HttpResult> ResilientHttpClient::send(QString method, QString url, HttpHeaders headers,
                                                  std::optional<util::Json> body, qint64 maxBodyBytes)
{
    // The URL and the header names are checked outside the try below, so anything these checks
    // throw reaches the caller with no fallback. The header check must also come before the
    // headers are moved into the chain.
    const QUrl parsed = parseRequestUrl(url);
    checkHeaderNames(headers, parsed);
    const std::optional<QString> bodyText = body ? std::optional(util::dumpJson(*body)) : std::nullopt;
    const std::optional<QByteArray> bodyBytes = bodyText ? std::optional(bodyText->toUtf8()) : std::nullopt;

    RedirectChain chain(method, parsed, std::move(headers));
    for (;;) {
        const QUrl &target = chain.url();
        std::optional<CurlReply> reply;
        try {
            CurlHttpClient *client = co_await getHttpClient();
            const QStringList addresses = co_await NameResolver::instance().resolveHost(target.host(QUrl::FullyEncoded));
            if (addresses.isEmpty()) {
                // Thrown inside the try so that an empty address list goes through the same
                // fallback decision as a failure of the client itself.
                throw HttpError(HttpErrorKind::HostLookup,
                                QStringLiteral("failed host lookup: '%1' (%2 %3)")
                                    .arg(target.host(QUrl::FullyEncoded), method, urlForMessages(target)));
            }
            reply = co_await client->send(method, target, sanitizeHeaders(chain.headers()), bodyBytes, maxBodyBytes,
                                          addresses);
        } catch (const HttpError &error) {
            // ClientSetup is rethrown whatever shouldFallBack says. For an error that is let
            // through, reply stays empty, and that is the sign for the raw request below; C++ does
            // not allow co_await inside a catch handler.
            if (error.kind() == HttpErrorKind::ClientSetup || !shouldFallBack(error))
                throw;
        }
        if (!reply) {
            // Only a connection failure of the client path gets here. The raw
            // path answers this hop as it is, redirect or not.
            co_return co_await rawHttpRequest(target.toString(QUrl::FullyEncoded), defaultHeaders(chain.headers()), method,
                                              bodyText, maxBodyBytes, m_settings);
        }
        // An empty location leaves nowhere to go, so even a redirect status is then handed to the
        // caller as the result.
        if (!chain.follows(reply->result.status) || reply->location.isEmpty())
            co_return reply->result;
        // Changes the chain's URL and headers, which the next round reads afresh. The loop counts
        // no hops itself, so any limit on them is up to RedirectChain.
        chain.follow(reply->location);
    }
}

QCoro::Task<HttpResult> httpGet(QString url, HttpHeaders headers, qint64 maxBodyBytes)
{
    return ResilientHttpClient::instance().httpGet(std::move(url), std::move(headers), maxBodyBytes);
}

QCoro::Task<HttpResult> httpPost(QString url, util::Json body, HttpHeaders headers, qint64 maxBodyBytes)
{
    return ResilientHttpClient::instance().httpPost(std::move(url), std::move(body), std::move(headers), maxBodyBytes);
}

} // namespace solvane::net
