#pragma once

#include "security/stored_value_cipher.h"
#include "util/json.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace solvane::security {

// The one place for secrets and service state. Every value is text in the
// preferences store under "secure_" + logical key; the values of the sensitive
// keys (secure_keys::kSensitiveKeys) are stored in the "ENC:" form under a
// storage key bound to this computer. Only this class touches "secure_" keys.
//
// Failures of the preferences store (platform::PreferencesError) reach the
// caller; a value that cannot be decrypted reads as absent.
class SecureStorage {
public:
    static constexpr QLatin1String kPreferencePrefix{"secure_"};
    static constexpr QLatin1String kMigrationFlag{"secure_encrypted_migration_v1"};
    // Set once every sensitive value sealed under an earlier form of the
    // storage key has been resealed under the current one.
    static constexpr QLatin1String kStorageKeyMigrationFlag{"secure_storage_key_migration_v2"};

    // The process-wide instance, created on first use.
    static SecureStorage &instance();
    // Forgets the process-wide instance so the next use starts afresh, as in a
    // new process (tests).
    static void resetInstance();

    // Derives the storage key, encrypts values left in plain text by older
    // versions and reseals values sealed under an earlier form of the key,
    // once; every operation below does this first.
    void initSecureStorage();
    void ensureSecureStorage();

    void writeSecure(const QString &key, const QString &text);
    std::optional<QString> readSecure(const QString &key);
    // Removing a key that does not exist is no error.
    void deleteSecure(const QString &key);

    // value: an object or list of plain values.
    void writeSecureJson(const QString &key, const util::Json &value);
    // None when missing, not decryptable, not JSON or not an object.
    std::optional<util::Json> readSecureJson(const QString &key);

    // The session key, stored as base64 under security_master_key.
    void writeMasterKey(const QByteArray &key);
    std::optional<QByteArray> readMasterKey();

    QString encryptStoredValue(const QString &text);
    std::optional<QString> decryptStoredValue(const QString &text);

    static bool isSensitive(const QString &key);

private:
    void migrateToEncryptedValues();
    // Reseals, once per computer, every sensitive value that only a key of
    // earlier versions opens, so none is lost when those keys can no longer
    // be made (after an operating-system upgrade).
    void resealUnderCurrentKey();
    // A value sealed under a key of earlier versions (bound to the operating
    // system's version, or to the host name), rewritten under the current key
    // once it reads.
    std::optional<QString> readUnderEarlierKey(const QString &key, const QString &stored);
    static QString preferenceKey(const QString &key) { return kPreferencePrefix + key; }

    std::optional<StoredValueCipher> m_cipher;
    // Derived on first need, newest form first.
    std::optional<std::vector<StoredValueCipher>> m_earlierCiphers;
    bool m_initialized = false;
    bool m_migrated = false;
};

// The operations of the process-wide instance.
void writeSecure(const QString &key, const QString &text);
std::optional<QString> readSecure(const QString &key);
void deleteSecure(const QString &key);
void writeSecureJson(const QString &key, const util::Json &value);
std::optional<util::Json> readSecureJson(const QString &key);

} // namespace solvane::security
