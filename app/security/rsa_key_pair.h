#pragma once

#include <QByteArray>

namespace solvane::security {

// Numbers are unsigned big-endian bytes without leading zero bytes (zero is
// one 0x00 byte); see minimalMagnitude.
struct RsaPublicKey {
    QByteArray modulus;  // n
    QByteArray exponent; // e

    bool operator==(const RsaPublicKey &) const = default;
};

// The stored private key holds only these four numbers; the public exponent
// comes from the public key of the pair.
struct RsaPrivateKey {
    QByteArray modulus;         // n
    QByteArray privateExponent; // d
    QByteArray prime1;          // p
    QByteArray prime2;          // q

    bool operator==(const RsaPrivateKey &) const = default;
};

struct RsaKeyPair {
    RsaPublicKey publicKey;
    RsaPrivateKey privateKey;

    bool operator==(const RsaKeyPair &) const = default;
};

} // namespace solvane::security
