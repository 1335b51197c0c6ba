/*
 * Decides for each hop whether a redirect may be taken and which headers go along. The caller asks
 * follows() first, since follow() checks neither status nor method. follow() then counts the hop,
 * checks the target and only afterwards changes the URL and headers that the next request reads,
 * so a refused hop leaves both as they were.
 */
#include "net/http_redirect.h"

#include "net/http_error.h"
#include "net/http_request_target.h"

#include <utility>

namespace solvane::net {
namespace {

bool isHttps(const QUrl &url) { return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0; }

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    // requestPort fills in the default, so https with port 443 written out and https without a
    // port are one origin.
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && requestPort(a) == requestPort(b);
}

// Headers that say nothing about the user, the device or the session.
HttpHeaders headersForAnotherOrigin(const HttpHeaders &headers)
{
    HttpHeaders kept;
    for (const auto &[name, value] : headers.entries()) {
        if (name.compare(QLatin1String("User-Agent"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("Accept"), Qt::CaseInsensitive) == 0) {
            kept.set(name, value);
        }
    }
    return kept;
}

} // namespace

RedirectChain::RedirectChain(QString method, QUrl url, HttpHeaders headers)
    : m_method(std::move(method))
    , m_url(std::move(url))
    , m_headers(std::move(headers))
{
}

bool RedirectChain::follows(int status) const
{
    if (m_method != QLatin1String("GET"))
        return false;
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void RedirectChain::follow(const QUrl &location)
{
    const QString from = QStringLiteral("(%1 %2)").arg(m_method, urlForMessages(m_url));
    // Counted before the check: the tenth redirect passes, the eleventh throws.
    if (++m_redirects > kMaxRedirects)
        throw HttpError(HttpErrorKind::InvalidRequest, QStringLiteral("too many redirects ") + from);
    const QString scheme = location.scheme().toLower();
    if (!location.isValid() || location.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        throw HttpError(HttpErrorKind::InvalidRequest, QStringLiteral("redirect to an unusable URL refused ") + from);
    }
    // The scheme is known to be http or https here, so this refuses just the downgrade; http to
    // https passes.
    if (isHttps(m_url) && !isHttps(location)) {
        throw HttpError(HttpErrorKind::InvalidRequest,
                        QStringLiteral("redirect from https to http refused: %1 ").arg(urlForMessages(location)) + from);
    }
    // Compared with the current hop, so this must run before m_url changes. Dropped headers stay
    // dropped, even if a later hop returns to the first origin.
    if (!sameOrigin(m_url, location))
        m_headers = headersForAnotherOrigin(m_headers);
    m_url = location.adjusted(QUrl::RemoveFragment);
}

} // namespace solvane::net
