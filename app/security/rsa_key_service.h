#pragma once

#include "security/rsa_key_pair.h"

namespace solvane::security {

// Makes the client's RSA key pairs. The text forms of the keys are in rsa_key_text.h.
class RsaKeyService {
public:
    static constexpr int kModulusBits = 2048;
    static constexpr unsigned long kPublicExponent = 65537;

    // Blocking and slow (two 1024-bit primes): run it in a worker. Throws
    // CryptoError when the library fails.
    static RsaKeyPair generateRsaKeyPair();
};

} // namespace solvane::security
