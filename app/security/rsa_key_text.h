#pragma once

#include "security/rsa_key_pair.h"

#include <QString>

namespace solvane::security {

// The text forms of the client key pair in the secure storage.
//
// Public key: base64 of its DER SubjectPublicKeyInfo ("MII..." for 2048 bits).
// Private key: base64 of n, d, p, q, each a 4-byte big-endian length followed
// by the number's unsigned big-endian bytes.
//
// The readers throw std::invalid_argument for text that is not such a form.

QString encodeSpkiBase64(const RsaPublicKey &key);
RsaPublicKey parseSpkiBase64(const QString &text);

QString encodePrivateKey(const RsaPrivateKey &key);
RsaPrivateKey decodePrivateKey(const QString &text);

} // namespace solvane::security
