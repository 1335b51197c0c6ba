/*
 * Builds the exceptions that report a failed exchange, carrying a kind and a status beside the
 * text. A TransportException passes its URL through urlForMessages before the text or the member
 * gets it.
 */
#include "net/http_error.h"

namespace solvane::net {

HttpError::HttpError(HttpErrorKind kind, const QString &text, int status)
    : std::runtime_error(text.toStdString())
    , m_kind(kind)
    , m_status(status)
{
}

bool HttpError::isConnectionFailure() const
{
    switch (m_kind) {
    case HttpErrorKind::Timeout:
    case HttpErrorKind::ConnectionReset:
    case HttpErrorKind::ConnectFailed:
    case HttpErrorKind::HostLookup:
    case HttpErrorKind::Tls:
        return true;
    // A kind not listed above, a newly added one included, counts as no connection failure.
    default:
        return false;
    }
}

namespace {

QString transportText(const QString &method, const QString &url, std::optional<int> osError,
                      const QString &cause)
{
    // One arg() call fills all four places in a single pass, so a "%4" inside the URL or the cause
    // is not replaced in turn. Without an osError the text reads "errno=,".
    return QStringLiteral("TransportException(%1 %2, errno=%3, transient=false): %4")
        .arg(method, url, osError ? QString::number(*osError) : QString(), cause);
}

} // namespace

TransportException::TransportException(HttpErrorKind kind, const QString &method, const QUrl &url,
                                       std::optional<int> osError, const QString &cause)
    : HttpError(kind, transportText(method, urlForMessages(url), osError, cause))
    , m_method(method)
    , m_url(urlForMessages(url))
    , m_osError(osError)
    , m_cause(cause)
{
}

QString urlForMessages(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toString(QUrl::FullyEncoded);
}

} // namespace solvane::net
