/*
 * Builds an HTTP/1.1 request by hand, runs it against the host's addresses one after another and
 * returns the first reply that parses and fits the size cap. rawHttpRequest prepares everything
 * that does not depend on the address once, then changes only the address for each attempt. The
 * blocking exchange runs on the network worker pool while the coroutine waits. Failures become
 * exceptions that are kept rather than thrown, so that the next address gets its turn; the last
 * one is rethrown when the list is used up.
 */
#include "net/raw_http_request.h"

#include "net/http_certificate_pinning.h"
#include "net/http_error.h"
#include "net/http_request_target.h"
#include "net/http_worker_pool.h"
#include "net/name_resolver.h"
#include "net/raw_http_exchange.h"
#include "net/raw_http_response.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <exception>
#include <limits>

namespace solvane::net {
namespace {

// Room for the reply head and chunk framing on top of the body cap.
constexpr qint64 kHeadAllowanceBytes = 64 * 1024;

// A cap of 1,048,576 bytes gets 65,536 for the head plus 65,536 (a sixteenth) for chunk framing,
// 1,179,648 in all. The comparison is made before adding, so a cap near the largest qint64 gives
// that maximum instead of overflowing.
qint64 replyByteLimit(qint64 maxBodyBytes)
{
    const qint64 headroom = kHeadAllowanceBytes + maxBodyBytes / 16;
    return maxBodyBytes > std::numeric_limits<qint64>::max() - headroom ? std::numeric_limits<qint64>::max()
                                                                        : maxBodyBytes + headroom;
}

// Headers that requestHead writes itself. A caller's own value for one of them is dropped,
// whatever its case, so that none appears twice or contradicts the real body length.
bool isOwnHeader(const QString &name)
{
    for (const char *own : {"Host", "Connection", "Content-Length"}) {
        if (name.compare(QLatin1String(own), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QByteArray requestHead(const QUrl &url, const HttpHeaders &headers, const QString &method,
                       const std::optional<QByteArray> &body)
{
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();

    QString host = url.host(QUrl::FullyEncoded);
    // QUrl::host gives an IPv6 address without brackets, but in a Host header its colons must be
    // set apart from the port's.
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    const bool https = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    // QUrl::port gives -1 when the URL names no port. A default port is left out: https with 443
    // sends the bare host, with 8443 it sends "host:8443".
    if (url.port() >= 0 && url.port() != (https ? 443 : 80))
        host += QLatin1Char(':') + QString::number(url.port());

    QByteArray head = method.toUtf8() + ' ' + target + " HTTP/1.1\r\n";
    head += "Host: " + host.toUtf8() + "\r\n";
    head += "Connection: close\r\n";
    // A body that is present but empty still announces a length of 0; no body writes no such
    // header.
    if (body)
        head += "Content-Length: " + QByteArray::number(body->size()) + "\r\n";
    const HttpHeaders cleaned = sanitizeHeaders(headers);
    for (const auto &[name, value] : cleaned.entries()) {
        if (!isOwnHeader(name))
            head += name.toUtf8() + ": " + value.toUtf8() + "\r\n";
    }
    head += "\r\n";
    return head;
}

// Socket-level failures carry method, URL and system error as separate values; for the others the
// method and URL are put into the text.
std::exception_ptr failureException(const RawFailure &failure, const QString &method, const QUrl &url)
{
    if (failure.socketLevel)
        return std::make_exception_ptr(TransportException(failure.kind, method, url, failure.osError, failure.text));
    return std::make_exception_ptr(HttpError(
        failure.kind, failure.text + QStringLiteral(" (%1 %2)").arg(method, urlForMessages(url))));
}

} // namespace

QCoro::Task<HttpResult> rawHttpRequest(QString url, HttpHeaders headers, QString method,
                                       std::optional<QString> body, qint64 maxBodyBytes,
                                       HttpTransportSettings settings)
{
    const QUrl parsed = parseRequestUrl(url);
    checkHeaderNames(headers, parsed);
    const QString host = parsed.host(QUrl::FullyEncoded);
    const std::optional<QByteArray> bodyBytes = body ? std::optional(body->toUtf8()) : std::nullopt;

    RawExchangeRequest exchange;
    exchange.port = requestPort(parsed);
    exchange.tls = parsed.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    // The name to verify is the URL's host, not the address connected to, so the certificate check
    // works the same for each resolved address.
    exchange.tlsPolicy = RawTlsPolicy{host, trustedCaFileOverride(settings), CertificatePinning::instance().pinSet(),
                                      settings.tlsHandshakeTimeout};
    exchange.request = requestHead(parsed, headers, method, bodyBytes) + bodyBytes.value_or(QByteArray());
    exchange.maxReplyBytes = replyByteLimit(maxBodyBytes);
    exchange.connectTimeout = settings.connectTimeout;
    exchange.deadline = settings.rawExchangeDeadline;

    QStringList addresses = co_await NameResolver::instance().resolveHost(host);
    // Without an address the name itself is passed on, and the exchange looks it up on the worker.
    if (addresses.isEmpty())
        addresses = {host};

    std::exception_ptr lastFailure;
    for (const QString &address : std::as_const(addresses)) {
        exchange.address = address;
        // The worker gets its own copy of the exchange, so the next pass can change the address
        // freely.
        const RawExchangeOutcome outcome = co_await QtConcurrent::run(&networkWorkers(), performRawExchange, exchange);
        // Runs before the failure is looked at, and outside the try block, so an exception from
        // here ends the request without trying further addresses.
        if (outcome.checkedPinnedHost)
            CertificatePinning::instance().checkPinning(outcome.peerCertificate, host);
        if (outcome.failure) {
            lastFailure = failureException(*outcome.failure, method, parsed);
            continue;
        }
        try {
            const RawHttpResponse response = parseRawHttpResponse(outcome.reply);
            // The limit given to the exchange covers head and framing too; only here, after
            // de-chunking, is the body measured against the exact cap.
            if (response.body.size() > maxBodyBytes) {
                throw HttpError(HttpErrorKind::BodyTooLarge,
                                QStringLiteral("response exceeds the limit of %1 bytes").arg(maxBodyBytes));
            }
            co_return HttpResult{response.status, QString::fromUtf8(response.body)};
        } catch (const HttpError &error) {
            // Parser errors know nothing of the request, so method and URL are added before the
            // error is kept.
            lastFailure = std::make_exception_ptr(HttpError(
                error.kind(), error.text() + QStringLiteral(" (%1 %2)").arg(method, urlForMessages(parsed))));
        }
    }
    if (lastFailure)
        std::rethrow_exception(lastFailure);
    throw HttpError(HttpErrorKind::ConnectFailed, QStringLiteral("Raw request failed without a specific error"));
}

} // namespace solvane::net
