#pragma once

#include "security/rsa_key_pair.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace solvane::security {

// The client's keys for the session key exchange. This holds the RSA key pair:
// made once per installation, kept (encrypted) in the secure storage and
// cached for the rest of the run.
class KeyManager {
public:
    static KeyManager &instance();
    // Forgets the process-wide instance, as a new process would start (tests).
    static void resetInstance();

    // The cached pair, else the stored pair, else a new pair (generated in a
    // worker) that is stored. A stored pair that cannot be read, or whose halves
    // do not belong together, is deleted and replaced; a pair in the older
    // format also takes the session key and its metadata with it.
    QCoro::Task<RsaKeyPair> loadOrCreateRsaKeyPair();

    // Start-up check of the stored public key: an older-format key pair is
    // cleared (with the session key and its metadata) so that the next key
    // registration makes a new one. Writes "[Security]" lines.
    void migrateRsaKeys();

private:
    std::optional<RsaKeyPair> loadStoredPair();
    static void clearOldFormatKeys();

    std::optional<RsaKeyPair> m_keyPair;
};

} // namespace solvane::security
