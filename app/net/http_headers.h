#pragma once

#include <QList>
#include <QString>

#include <initializer_list>
#include <optional>
#include <utility>

namespace solvane::net {

// The User-Agent of the application's own HTTP requests.
#define SOLVANE_HTTP_USER_AGENT "Solvane/" SOLVANE_VERSION " (macos)"
inline constexpr char kUserAgent[] = SOLVANE_HTTP_USER_AGENT;
#undef SOLVANE_HTTP_USER_AGENT

// Request headers in the order they were set. Names compare without regard to
// case, as HTTP defines them, so a caller's "user-agent" replaces the default
// "User-Agent" instead of sending both.
class HttpHeaders {
public:
    using Entry = std::pair<QString, QString>;

    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<Entry> entries);

    // Replaces the value of a header of that name (keeping its place and taking
    // the new spelling of the name), or appends it.
    void set(const QString &name, const QString &value);
    std::optional<QString> value(const QString &name) const;
    bool contains(const QString &name) const { return value(name).has_value(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const QList<Entry> &entries() const { return m_entries; }

    // Every header of other set on top of these.
    void merge(const HttpHeaders &other);

    bool operator==(const HttpHeaders &other) const = default;

private:
    QList<Entry> m_entries;
};

// A header value with the control characters U+0000 to U+001F and U+007F
// removed, then trimmed.
QString sanitizeHeaderValue(const QString &value);
HttpHeaders sanitizeHeaders(const HttpHeaders &headers);

// "User-Agent" = kUserAgent, then the given headers on top.
HttpHeaders defaultHeaders(const HttpHeaders &headers);

// A header name is an HTTP token: visible ASCII without separators.
bool isValidHeaderName(const QString &name);

} // namespace solvane::net
