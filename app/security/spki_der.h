#pragma once

#include "security/rsa_key_pair.h"

#include <QByteArray>

namespace solvane::security {

// DER SubjectPublicKeyInfo of an RSA public key (rsaEncryption, NULL parameters).
QByteArray buildSpkiDer(const RsaPublicKey &key);

// Reads the modulus and exponent of an RSA SubjectPublicKeyInfo. The algorithm
// identifier and the outer lengths are not checked against the content, but no
// element may run past the end of the data. Throws std::invalid_argument with
// an "Invalid SPKI: ..." text.
RsaPublicKey parseSpkiDer(const QByteArray &der);

// One DER element: tag, length, content. Contents of 2^24 bytes or more are
// refused (std::invalid_argument).
QByteArray derTlv(char tag, const QByteArray &content);
// Content bytes of a DER INTEGER holding the non-negative number.
QByteArray derInteger(const QByteArray &number);

} // namespace solvane::security
