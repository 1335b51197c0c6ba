#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string_view>

namespace solvane::security {

// Lowercase hex text of the bytes, two digits per byte.
QString byteToHex(const QByteArray &bytes);

// Standard base64 with padding.
QString bytesToBase64(const QByteArray &bytes);
// Strict standard base64 decoding: the standard alphabet, padded to a multiple
// of four; none for anything else.
std::optional<QByteArray> base64ToBytes(QStringView text);
// The same for text already in bytes (a reply's JSON text, say), without a copy.
std::optional<QByteArray> base64ToBytes(std::string_view text);

// Strict UTF-8 decoding: none for malformed or truncated sequences. A leading
// byte order mark is kept as a character.
std::optional<QString> strictUtf8(const QByteArray &bytes);

// A non-negative number given as big-endian bytes, written without leading
// zero bytes; zero is one 0x00 byte.
QByteArray minimalMagnitude(const QByteArray &bigEndian);

} // namespace solvane::security
