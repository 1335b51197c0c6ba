#pragma once

#include "net/http_headers.h"

#include <QString>
#include <QUrl>

namespace solvane::net {

// The way of one request through the redirects its servers answer with. Only
// a GET moves on (the 3xx answer of a POST is its result, so a query is never
// sent twice or elsewhere), never from https to http, at most kMaxRedirects
// times. Once the request leaves the origin it was addressed to, it carries no
// header of the caller but the User-Agent and Accept: device, key and airport
// ids and cookies are meant for that origin only.
class RedirectChain {
public:
    static constexpr int kMaxRedirects = 10;

    RedirectChain(QString method, QUrl url, HttpHeaders headers);

    // Where the next request goes, and with which of the caller's headers.
    const QUrl &url() const { return m_url; }
    const HttpHeaders &headers() const { return m_headers; }

    // Whether an answer with this status is a redirect to follow.
    bool follows(int status) const;
    // Moves on to location (absolute). Throws HttpError (InvalidRequest) for
    // a location that is not an http(s) URL with a host, a step from https to
    // http, or one redirect too many; nothing is sent then.
    void follow(const QUrl &location);

private:
    QString m_method;
    QUrl m_url;
    HttpHeaders m_headers;
    int m_redirects = 0;
};

} // namespace solvane::net
