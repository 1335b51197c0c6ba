#pragma once

#include "security/rsa_key_pair.h"
#include "util/json.h"

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace solvane::security {

// A failed cryptographic operation: GCM authentication, OAEP unwrap, malformed
// UTF-8 after decryption, or the library refusing an operation.
class CryptoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Encryption or decryption asked of a CryptoService that has no master key.
class CryptoStateError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// One AES-256-GCM message: the ciphertext is as long as the plaintext.
struct EncryptedPayload {
    QByteArray ciphertext;
    QByteArray iv;  // 12 bytes
    QByteArray tag; // 16 bytes
    qint64 timestamp = 0; // Unix seconds at encryption

    // {"encrypted_data", "iv", "tag" (standard base64), "timestamp"}
    util::Json toJson() const;
};

// The primitives of the service layer. Instances are independent: each holds
// its own master key (the AES-256 session key in use).
class CryptoService {
public:
    static constexpr int kKeyBytes = 32;
    static constexpr int kNonceBytes = 12;
    static constexpr int kTagBytes = 16;

    // Exactly 32 bytes, else std::invalid_argument "Master key must be 32 bytes"
    // and the previous key stays.
    void setMasterKey(const QByteArray &key);
    // Throws CryptoStateError unless a master key was set.
    void requireCryptoReady() const;

    // AES-256-GCM under the master key: fresh 12-byte nonce, 128-bit tag, no
    // associated data.
    EncryptedPayload encryptText(const QString &text) const;
    EncryptedPayload encryptBytes(const QByteArray &plain) const;
    // Throws CryptoError when the tag does not authenticate ciphertext and nonce.
    QByteArray decryptBytes(const EncryptedPayload &payload) const;
    // decryptBytes, then strict UTF-8 (CryptoError when malformed).
    QString decryptToText(const EncryptedPayload &payload) const;

    // From the operating system's secure random source; CryptoError on failure.
    static QByteArray randomKey32();
    static QByteArray randomBytes(int count);

    static QByteArray sha256Digest(const QByteArray &data);
    static QByteArray hmacSha256(const QByteArray &message, const QByteArray &key);
    // The same over the parts joined, without joining them: a long message is
    // read once, where it lies.
    static QByteArray hmacSha256(std::initializer_list<std::string_view> parts, const QByteArray &key);

    // RSA-OAEP with SHA-256 as hash and MGF1 hash and an empty label, with the
    // private key of the pair (its public exponent comes from the public key).
    // Logs the failure and throws CryptoError.
    static QByteArray rsaOaepDecrypt(const QByteArray &ciphertext, const RsaKeyPair &keys);

private:
    std::optional<QByteArray> m_masterKey;
};

} // namespace solvane::security
