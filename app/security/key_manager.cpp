/*
 * Supplies the RSA key pair from memory, from the secure storage or by generating one, in that
 * order. loadStoredPair deletes a pair it cannot use and returns none, which makes
 * loadOrCreateRsaKeyPair generate a replacement in a worker and store it. migrateRsaKeys inspects
 * and clears the storage without touching the cached pair, so it belongs before the first load.
 */
#include "security/key_manager.h"

#include "security/crypto_service.h"
#include "security/rsa_key_service.h"
#include "security/rsa_key_text.h"
#include "security/secure_keys.h"
#include "security/secure_storage.h"
#include "util/logger.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <memory>
#include <string>

namespace solvane::security {
namespace {

// Every SubjectPublicKeyInfo of a 2048-bit key starts with these base64 characters.
const QString kSpkiTextStart = QStringLiteral("MII");
const QString kSecurityTag = QStringLiteral("Security");

std::unique_ptr<KeyManager> &keyManagerSlot()
{
    static std::unique_ptr<KeyManager> manager;
    return manager;
}

struct GeneratedPair {
    std::optional<RsaKeyPair> pair;
    std::string error;
};

// Failures travel back as text, so the worker ends normally and the awaiting coroutine rethrows
// them as CryptoError, whatever their type was here.
GeneratedPair generateInWorker()
{
    try {
        return {RsaKeyService::generateRsaKeyPair(), {}};
    } catch (const std::exception &error) {
        return {std::nullopt, error.what()};
    }
}

void deleteKeyPair()
{
    deleteSecure(secure_keys::kRsaPublicKey);
    deleteSecure(secure_keys::kRsaPrivateKey);
}

} // namespace

KeyManager &KeyManager::instance()
{
    if (!keyManagerSlot())
        keyManagerSlot() = std::make_unique<KeyManager>();
    return *keyManagerSlot();
}

// References obtained from instance() dangle after this; the next instance() call builds a new
// object with an empty cache.
void KeyManager::resetInstance() { keyManagerSlot().reset(); }

// Results are returned as copies: QCoro moves from an lvalue given to co_return,
// which would empty the cached pair.
QCoro::Task<RsaKeyPair> KeyManager::loadOrCreateRsaKeyPair()
{
    if (m_keyPair)
        co_return RsaKeyPair(*m_keyPair);
    if (auto stored = loadStoredPair()) {
        m_keyPair = std::move(stored);
        co_return RsaKeyPair(*m_keyPair);
    }

    const GeneratedPair generated = co_await QtConcurrent::run(generateInWorker);
    if (!generated.pair)
        throw CryptoError(generated.error);
    // A call that overlapped this one may have made and stored a pair meanwhile;
    // that one stays, so memory and storage agree.
    if (m_keyPair)
        co_return RsaKeyPair(*m_keyPair);
    // Nothing suspends between the check above and the last write, so another call on the same
    // thread cannot slip in a second pair.
    m_keyPair = generated.pair;
    writeSecure(secure_keys::kRsaPublicKey, encodeSpkiBase64(m_keyPair->publicKey));
    writeSecure(secure_keys::kRsaPrivateKey, encodePrivateKey(m_keyPair->privateKey));
    co_return RsaKeyPair(*m_keyPair);
}

std::optional<RsaKeyPair> KeyManager::loadStoredPair()
{
    const auto publicText = readSecure(secure_keys::kRsaPublicKey);
    const auto privateText = readSecure(secure_keys::kRsaPrivateKey);
    // One missing half counts as no pair; the new pair is written under the same two names.
    if (!publicText || !privateText)
        return std::nullopt;
    // Tested before parsing because the outcomes differ: an older format also clears the session
    // key and its metadata, while a damaged pair loses just its two halves.
    if (!publicText->startsWith(kSpkiTextStart)) {
        clearOldFormatKeys();
        m_keyPair.reset();
        return std::nullopt;
    }
    try {
        RsaKeyPair pair{parseSpkiBase64(*publicText), decodePrivateKey(*privateText)};
        // Halves of different pairs could never unwrap a session key.
        if (pair.publicKey.modulus != pair.privateKey.modulus)
            throw std::invalid_argument("key pair halves do not match");
        return pair;
    } catch (const std::invalid_argument &) {
        // Only std::invalid_argument counts as damage. Other exceptions, such as a storage
        // failure, pass to the caller and delete nothing.
        deleteKeyPair();
        return std::nullopt;
    }
}

void KeyManager::clearOldFormatKeys()
{
    deleteKeyPair();
    deleteSecure(secure_keys::kMasterKey);
    deleteSecure(secure_keys::kKeyId);
    deleteSecure(secure_keys::kKeyInfo);
}

void KeyManager::migrateRsaKeys()
{
    const auto publicText = readSecure(secure_keys::kRsaPublicKey);
    // Only the public half is examined; a private half on its own is left for loadStoredPair,
    // which treats it as no pair.
    if (!publicText) {
        util::logLine(kSecurityTag, QStringLiteral("No RSA keys found, skipping migration"));
        return;
    }
    if (publicText->startsWith(kSpkiTextStart)) {
        util::logLine(kSecurityTag, QStringLiteral("RSA keys already in SPKI format, no migration needed"));
        return;
    }
    util::logLine(kSecurityTag, QStringLiteral("Found old format RSA keys (starts with %1...), clearing for regeneration")
                                    .arg(publicText->left(4)));
    clearOldFormatKeys();
    util::logLine(kSecurityTag, QStringLiteral("Old RSA keys cleared, will regenerate on next use"));
}

} // namespace solvane::security
