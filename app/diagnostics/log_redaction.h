#pragma once

#include <QString>

namespace solvane::diagnostics {

// Replaces e-mail addresses, phone numbers, IP addresses, user home paths,
// credential assignments and UUIDs by placeholders before text is stored.
QString redactLogText(const QString &text);

// The text unchanged when it has at most limit characters, else its first
// limit characters followed by "...[truncated]".
QString truncateText(const QString &text, int limit);

} // namespace solvane::diagnostics
