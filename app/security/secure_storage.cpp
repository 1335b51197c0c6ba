/*
 * Keeps text values in the preferences store and seals those under sensitive keys. A write picks
 * sealed or plain by key. A read tries the current cipher, then the earlier ones, and rewrites
 * what an earlier one opened. The cipher exists only after initSecureStorage, so the operations go
 * through ensureSecureStorage before using it. The free functions at the end forward to the shared
 * instance.
 */
#include "security/secure_storage.h"

#include "platform/preferences_store.h"
#include "security/crypto_encoding.h"
#include "security/secure_keys.h"
#include "security/storage_key.h"

#include <algorithm>
#include <memory>

namespace solvane::security {
namespace {

// Holding the instance in a function-local static lets instance() and resetInstance() share it. A
// reset destroys the object, so references obtained earlier must not be used afterwards.
std::unique_ptr<SecureStorage> &secureStorageSlot()
{
    static std::unique_ptr<SecureStorage> storage;
    return storage;
}

platform::PreferencesStore &preferences() { return platform::PreferencesStore::instance(); }

} // namespace

SecureStorage &SecureStorage::instance()
{
    if (!secureStorageSlot())
        secureStorageSlot() = std::make_unique<SecureStorage>();
    return *secureStorageSlot();
}

void SecureStorage::resetInstance() { secureStorageSlot().reset(); }

bool SecureStorage::isSensitive(const QString &key)
{
    // Compares the bare logical key. A name that already carries the "secure_" prefix would not
    // match and would be stored plain.
    return std::any_of(secure_keys::kSensitiveKeys.begin(), secure_keys::kSensitiveKeys.end(),
                       [&](QLatin1String sensitive) { return key == sensitive; });
}

void SecureStorage::initSecureStorage()
{
    if (m_initialized)
        return;
    preferences(); // opens the store; a failure leaves the storage uninitialised
    // Both passes below use m_cipher, so it has to be in place first. The plain-text pass runs
    // before the resealing pass; what it seals already opens under the current key and is left
    // alone by the second.
    m_cipher.emplace(StorageKey::deriveForThisMachine());
    m_initialized = true;
    migrateToEncryptedValues();
    resealUnderCurrentKey();
}

void SecureStorage::ensureSecureStorage()
{
    if (!m_initialized)
        initSecureStorage();
}

void SecureStorage::writeSecure(const QString &key, const QString &text)
{
    ensureSecureStorage();
    preferences().setString(preferenceKey(key), isSensitive(key) ? m_cipher->encrypt(text) : text);
}

std::optional<QString> SecureStorage::readSecure(const QString &key)
{
    // Only a sealed value needs the storage key, whose derivation (and
    // OpenSSL's first use) would otherwise hold up the first frame, which
    // reads plain values (the panel configuration, the runtime airport).
    const auto plain = preferences().getString(preferenceKey(key));
    // Returning here for a missing sensitive key also avoids the key derivation.
    if (!plain || !isSensitive(key))
        return plain;
    ensureSecureStorage();
    // Read after the set-up: its one-time passes may have sealed the value.
    const auto stored = preferences().getString(preferenceKey(key));
    if (!stored)
        return stored;
    // Text without the sealed prefix comes back unchanged, so a value that is still plain is
    // readable here too. An empty result means the text is sealed but did not open under the
    // current key.
    if (auto value = m_cipher->decrypt(*stored))
        return value;
    return readUnderEarlierKey(key, *stored);
}

std::optional<QString> SecureStorage::readUnderEarlierKey(const QString &key, const QString &stored)
{
    // Derived once and kept, because each earlier key costs a full derivation. An empty list still
    // counts as derived, so it is not built again.
    if (!m_earlierCiphers) {
        std::vector<StoredValueCipher> ciphers;
        for (const QByteArray &earlierKey : StorageKey::deriveEarlierForThisMachine())
            ciphers.emplace_back(earlierKey);
        m_earlierCiphers = std::move(ciphers);
    }
    for (const StoredValueCipher &earlier : *m_earlierCiphers) {
        // A cipher with the wrong key fails its authentication check and returns nothing, so
        // trying the keys in turn cannot yield garbage.
        std::optional<QString> value = earlier.decrypt(stored);
        if (!value)
            continue;
        try {
            // The caller gets the value even if this write fails. Once it succeeds, later reads
            // open under the current key without coming here.
            preferences().setString(preferenceKey(key), m_cipher->encrypt(*value));
        } catch (const std::exception &) {
            // Still sealed under the earlier key, so the next read moves it.
        }
        return value;
    }
    return std::nullopt;
}

void SecureStorage::deleteSecure(const QString &key)
{
    ensureSecureStorage();
    preferences().remove(preferenceKey(key));
}

void SecureStorage::writeSecureJson(const QString &key, const util::Json &value)
{
    writeSecure(key, util::dumpJson(value));
}

std::optional<util::Json> SecureStorage::readSecureJson(const QString &key)
{
    const auto text = readSecure(key);
    if (!text)
        return std::nullopt;
    auto json = util::parseJson(*text);
    // A stored list is valid JSON but reads as absent here; its text can still be had through
    // readSecure.
    if (!json || !json->is_object())
        return std::nullopt;
    return json;
}

void SecureStorage::writeMasterKey(const QByteArray &key) { writeSecure(secure_keys::kMasterKey, bytesToBase64(key)); }

std::optional<QByteArray> SecureStorage::readMasterKey()
{
    // The key bytes are kept as base64 because the store holds text. Text that is not base64 gives
    // the same empty result as a missing key.
    const auto text = readSecure(secure_keys::kMasterKey);
    if (!text)
        return std::nullopt;
    return base64ToBytes(*text);
}

QString SecureStorage::encryptStoredValue(const QString &text)
{
    ensureSecureStorage();
    return m_cipher->encrypt(text);
}

std::optional<QString> SecureStorage::decryptStoredValue(const QString &text)
{
    ensureSecureStorage();
    // Tries the current key only; unlike readSecure, it does not fall back to the earlier ones.
    return m_cipher->decrypt(text);
}

void SecureStorage::migrateToEncryptedValues()
{
    if (m_migrated)
        return;
    // The stored flag spans runs, while m_migrated spares this instance the lookup.
    if (preferences().getBool(kMigrationFlag) == true) {
        m_migrated = true;
        return;
    }
    for (const QLatin1String key : secure_keys::kSensitiveKeys) {
        const QString preference = preferenceKey(key);
        try {
            const auto stored = preferences().getString(preference);
            // The prefix test keeps a sealed value from being sealed twice, which makes the pass
            // repeatable if it stopped before the flag was set. Empty values stay empty.
            if (!stored || stored->isEmpty() || stored->startsWith(StoredValueCipher::kPrefix))
                continue;
            preferences().setString(preference, m_cipher->encrypt(*stored));
        } catch (const std::exception &) {
            // A value that cannot be rewritten stays plain and still reads back.
        }
    }
    preferences().setBool(kMigrationFlag, true);
    m_migrated = true;
}

void SecureStorage::resealUnderCurrentKey()
{
    // Skipping the pass matters for start-up time, since a value the current key cannot open leads
    // to the earlier keys being derived.
    if (preferences().getBool(kStorageKeyMigrationFlag) == true)
        return;
    for (const QLatin1String key : secure_keys::kSensitiveKeys) {
        try {
            const auto stored = preferences().getString(preferenceKey(key));
            // The returned text is not needed; the call is made for its rewrite under the current
            // key. Values that already open are not touched, so the earlier keys are derived only
            // if one fails.
            if (stored && stored->startsWith(StoredValueCipher::kPrefix) && !m_cipher->decrypt(*stored))
                readUnderEarlierKey(key, *stored);
        } catch (const std::exception &) {
            // Left as it is; a later read still moves it while the earlier key can be made.
        }
    }
    try {
        preferences().setBool(kStorageKeyMigrationFlag, true);
    } catch (const std::exception &) {
        // The pass runs again at the next start.
    }
}

void writeSecure(const QString &key, const QString &text) { SecureStorage::instance().writeSecure(key, text); }
std::optional<QString> readSecure(const QString &key) { return SecureStorage::instance().readSecure(key); }
void deleteSecure(const QString &key) { SecureStorage::instance().deleteSecure(key); }
void writeSecureJson(const QString &key, const util::Json &value)
{
    SecureStorage::instance().writeSecureJson(key, value);
}
std::optional<util::Json> readSecureJson(const QString &key) { return SecureStorage::instance().readSecureJson(key); }

} // namespace solvane::security
