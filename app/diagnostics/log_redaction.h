#pragma once

#include <QString>

namespace solvane::diagnostics {

// Cuts URLs to their scheme and host (a URL of another scheme than http(s)
// and ws(s), such as a share link, to its scheme), and replaces credentials
// (JSON members, Authorization headers, bearer tokens, session ids,
// assignments), e-mail addresses, phone numbers, IP addresses, user home
// paths and UUIDs by placeholders before text is stored.
QString redactLogText(const QString &text);

// The text unchanged when it has at most limit characters, else its first
// limit characters followed by "...[truncated]".
QString truncateText(const QString &text, int limit);

} // namespace solvane::diagnostics
