#include "net/http_request_target.h"

#include "net/http_error.h"

namespace solvane::net {

QUrl parseRequestUrl(const QString &url)
{
    // Tolerant, as browsers are: a space, "|", "{", a quote or a stray "%" in a
    // subscription URL is sent percent-encoded rather than refused.
    const QUrl parsed(url, QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || parsed.host().isEmpty()) {
        throw HttpError(HttpErrorKind::InvalidRequest,
                        QStringLiteral("Invalid request URL: ") + urlForMessages(parsed));
    }
    return parsed;
}

void checkHeaderNames(const HttpHeaders &headers, const QUrl &url)
{
    for (const auto &entry : headers.entries()) {
        if (!isValidHeaderName(entry.first)) {
            throw HttpError(HttpErrorKind::InvalidRequest,
                            QStringLiteral("Invalid header name for ") + urlForMessages(url));
        }
    }
}

quint16 requestPort(const QUrl &url)
{
    const bool https = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    return quint16(url.port(https ? 443 : 80));
}

} // namespace solvane::net
