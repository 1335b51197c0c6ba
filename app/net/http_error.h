#pragma once

#include <QString>
#include <QUrl>

#include <optional>
#include <stdexcept>

namespace solvane::net {

// What went wrong with one HTTP exchange. The texts of the errors carry fixed
// phrases ("timed out", "connection reset", "failed host lookup",
// "tls handshake", "HTTP <status>") that callers and error formatters match on.
enum class HttpErrorKind {
    Timeout,         // a connect, handshake or whole exchange ran out of time
    ConnectionReset, // the peer reset the connection
    ConnectFailed,   // refused, unreachable, or closed before a complete reply
    HostLookup,      // the host name gave no address
    Tls,             // handshake, certificate or pinning failure
    Status,          // the server answered 4xx or 5xx (client path only)
    Protocol,        // a reply or header that could not be read
    BodyTooLarge,    // the reply body passed the caller's size cap
    InvalidRequest,  // a URL, header name or redirect that cannot be followed; nothing was sent
    ClientSetup,     // the HTTP client could not be created
};

class HttpError : public std::runtime_error {
public:
    HttpError(HttpErrorKind kind, const QString &text, int status = 0);

    HttpErrorKind kind() const { return m_kind; }
    // The HTTP status of a Status failure, 0 otherwise.
    int status() const { return m_status; }
    QString text() const { return QString::fromUtf8(what()); }

    // A failure of the connection rather than of the server's answer.
    bool isConnectionFailure() const;

private:
    HttpErrorKind m_kind;
    int m_status;
};

// A socket failure of the raw HTTP/1.1 path. Its text:
// "TransportException(<METHOD> <url>, errno=<code>, transient=false): <cause>".
class TransportException : public HttpError {
public:
    TransportException(HttpErrorKind kind, const QString &method, const QUrl &url,
                       std::optional<int> osError, const QString &cause);

    const QString &method() const { return m_method; }
    // The request URL as urlForMessages gives it.
    const QString &url() const { return m_url; }
    std::optional<int> osError() const { return m_osError; }
    const QString &cause() const { return m_cause; }
    // The raw path never marks its failures as transient.
    bool transient() const { return false; }

private:
    QString m_method;
    QString m_url;
    std::optional<int> m_osError;
    QString m_cause;
};

// The URL as error texts name it: scheme, host and port only. Providers put
// account tokens in the path as well as in the query, so neither reaches a
// log line.
QString urlForMessages(const QUrl &url);

} // namespace solvane::net
