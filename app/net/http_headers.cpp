/*
 * Keeps request headers in a list that holds one entry per name, whatever its case. The
 * constructor, merge(), sanitizeHeaders() and defaultHeaders() add through set(), so a later value
 * for a name wins everywhere.
 */
#include "net/http_headers.h"

namespace solvane::net {

HttpHeaders::HttpHeaders(std::initializer_list<Entry> entries)
{
    for (const Entry &entry : entries)
        set(entry.first, entry.second);
}

void HttpHeaders::set(const QString &name, const QString &value)
{
    for (Entry &entry : m_entries) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            entry = {name, value};
            return;
        }
    }
    m_entries.append({name, value});
}

std::optional<QString> HttpHeaders::value(const QString &name) const
{
    for (const Entry &entry : m_entries) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return entry.second;
    }
    return std::nullopt;
}

void HttpHeaders::merge(const HttpHeaders &other)
{
    for (const Entry &entry : other.entries())
        set(entry.first, entry.second);
}

QString sanitizeHeaderValue(const QString &value)
{
    QString cleaned;
    cleaned.reserve(value.size());
    for (QChar c : value) {
        // Dropping CR and LF keeps a value on its own header line: "a", CR, LF, "b" becomes "ab".
        // A tab inside the value goes too.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            continue;
        cleaned.append(c);
    }
    // Trimmed last, because removing a control character can leave a space at the end.
    return cleaned.trimmed();
}

HttpHeaders sanitizeHeaders(const HttpHeaders &headers)
{
    HttpHeaders cleaned;
    for (const auto &[name, value] : headers.entries())
        cleaned.set(name, sanitizeHeaderValue(value));
    return cleaned;
}

HttpHeaders defaultHeaders(const HttpHeaders &headers)
{
    HttpHeaders result{{QStringLiteral("User-Agent"), QString::fromLatin1(kUserAgent)}};
    // An empty User-Agent from the caller replaces the default as well; merge() does not look at
    // values.
    result.merge(headers);
    return result;
}

bool isValidHeaderName(const QString &name)
{
    if (name.isEmpty())
        return false;
    static const QString separators = QStringLiteral("()<>@,;:\\\"/[]?={}");
    for (QChar c : name) {
        const char16_t u = c.unicode();
        // The two bounds drop space, controls and everything beyond ASCII, so the separators list
        // needs visible characters only.
        if (u <= 0x20 || u >= 0x7F || separators.contains(c))
            return false;
    }
    return true;
}

} // namespace solvane::net
