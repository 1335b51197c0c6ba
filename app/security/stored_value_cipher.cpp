/*
 * Seals text as a prefix plus base64 of IV, cipher text and MAC, and opens it again. The cipher is
 * an XOR with a key stream made by HMAC-SHA-256 over the IV and a block counter, so one routine
 * serves both directions. Decryption checks the MAC before it produces any text.
 */
#include "security/stored_value_cipher.h"

#include "security/crypto_encoding.h"
#include "security/crypto_service.h"

#include <QtEndian>

#include <array>

namespace solvane::security {
namespace {

// Equal lengths, then every byte compared, so the time does not depend on
// where the first difference is.
bool constantTimeEqual(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

StoredValueCipher::StoredValueCipher(QByteArray storageKey)
    : m_key(std::move(storageKey))
{
}

QString StoredValueCipher::encrypt(const QString &value) const
{
    // A fresh IV per call matters: two values under the same IV share a key stream, and XORing
    // their cipher texts would reveal the XOR of the plain texts.
    return encryptWithIv(value, CryptoService::randomBytes(kIvBytes));
}

QString StoredValueCipher::encryptWithIv(const QString &value, const QByteArray &iv) const
{
    const QByteArray cipher = applyKeyStream(iv, value.toUtf8());
    // Covers the IV as well, since a changed IV would decrypt to other text.
    const QByteArray mac = CryptoService::hmacSha256(iv + cipher, m_key);
    return kPrefix + bytesToBase64(iv + cipher + mac);
}

std::optional<QString> StoredValueCipher::decrypt(const QString &stored) const
{
    // Values stored before encryption have no prefix and pass through as they are.
    if (!stored.startsWith(kPrefix))
        return stored;
    const auto body = base64ToBytes(QStringView(stored).sliced(kPrefix.size()));
    // A body of exactly IV plus MAC is valid: it is a sealed empty text.
    if (!body || body->size() < kIvBytes + kMacBytes)
        return std::nullopt;
    const QByteArray iv = body->first(kIvBytes);
    const QByteArray cipher = body->sliced(kIvBytes, body->size() - kIvBytes - kMacBytes);
    const QByteArray mac = body->last(kMacBytes);
    if (!constantTimeEqual(CryptoService::hmacSha256(iv + cipher, m_key), mac))
        return std::nullopt;
    return strictUtf8(applyKeyStream(iv, cipher));
}

QByteArray StoredValueCipher::applyKeyStream(const QByteArray &iv, const QByteArray &data) const
{
    QByteArray out = data;
    QByteArray block;
    for (qsizetype i = 0; i < out.size(); ++i) {
        // With 32-byte blocks, byte 70 uses byte 6 of block 2. A new block is computed at each
        // offset 0.
        const qsizetype offset = i % kMacBytes;
        if (offset == 0) {
            std::array<char, 4> counter{};
            qToBigEndian(static_cast<quint32>(i / kMacBytes), counter.data());
            block = CryptoService::hmacSha256(iv + QByteArray(counter.data(), counter.size()), m_key);
        }
        out[i] = static_cast<char>(out[i] ^ block[offset]);
    }
    return out;
}

} // namespace solvane::security
