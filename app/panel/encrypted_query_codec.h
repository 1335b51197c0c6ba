#pragma once

#include "util/json.h"

#include <QByteArray>
#include <QString>

namespace solvane::panel {

// The encryption and signature of the query protocol, without any transport.
// Every function takes the session key it works with, so a reply is always
// checked with the key of its own request.
namespace query_codec {

// How far a reply's timestamp may lie from now, either way.
inline constexpr qint64 kReplyWindowSeconds = 300;

// 64 lower-case hex digits: HMAC-SHA-256 keyed with the UTF-8 of the lower-case
// hex SHA-256 of the session key, over encryptedData, iv, tag and the decimal
// timestamp joined without separators.
QString signature(const QByteArray &sessionKey, const QString &encryptedData, const QString &iv,
                  const QString &tag, qint64 timestamp);

// The query body {"encrypted_data", "iv", "tag", "timestamp", "signature"} of
// the envelope, encrypted with AES-256-GCM under the session key. Throws
// std::invalid_argument for a key that is not 32 bytes.
util::Json encryptEnvelope(const util::Json &envelope, const QByteArray &sessionKey, qint64 nowSeconds);

// Checks an encrypted reply (fields present, timestamp within the window, nonce
// and tag lengths, signature when one is given) and answers its plaintext.
// Failed checks throw EncryptedHttpException with code 500; a field of the wrong
// type or bad base64 throws std::invalid_argument; a failed decryption throws
// CryptoError.
QString decryptResponse(const util::Json &answer, const QByteArray &sessionKey, qint64 nowSeconds);

// Equal texts, compared in time that does not depend on where they differ.
bool constantTimeEquals(const QString &a, const QString &b);

} // namespace query_codec
} // namespace solvane::panel
