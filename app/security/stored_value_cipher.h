#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace solvane::security {

// The "ENC:" form of a sensitive stored value: "ENC:" + base64(IV ‖ C ‖ MAC)
// with a fresh 16-byte IV, C the value XOR a key stream of HMAC-SHA-256 blocks
// over IV ‖ big-endian block counter, and MAC the HMAC-SHA-256 of IV ‖ C, all
// under the storage key.
class StoredValueCipher {
public:
    static constexpr QLatin1String kPrefix{"ENC:"};
    static constexpr int kIvBytes = 16;
    static constexpr int kMacBytes = 32;

    explicit StoredValueCipher(QByteArray storageKey);

    QString encrypt(const QString &value) const;
    // Text without the prefix is a value written before encryption and comes
    // back unchanged. None when the body is not base64, too short, fails the
    // MAC check or is not UTF-8.
    std::optional<QString> decrypt(const QString &stored) const;

    // encrypt with a given IV (the public one draws a fresh random IV).
    QString encryptWithIv(const QString &value, const QByteArray &iv) const;

private:
    QByteArray applyKeyStream(const QByteArray &iv, const QByteArray &data) const;

    QByteArray m_key;
};

} // namespace solvane::security
