/*
 * Turns RSA keys into base64 text and back. Public keys pass through the SPKI builder and parser.
 * Private keys are packed by appendField and unpacked by FieldReader as n, d, p, q. The data
 * carries no names for these numbers, so encodePrivateKey and decodePrivateKey must keep the same
 * order.
 */
#include "security/rsa_key_text.h"

#include "security/crypto_encoding.h"
#include "security/spki_der.h"

#include <QtEndian>

#include <array>
#include <stdexcept>

namespace solvane::security {
namespace {

constexpr qsizetype kFieldLengthBytes = 4;

[[noreturn]] void failPrivateKey(const char *what)
{
    throw std::invalid_argument(std::string("Invalid private key: ") + what);
}

void appendField(QByteArray &out, const QByteArray &number)
{
    // The length counts the bytes left after this reduction: the number 01 00 01 becomes 00 00 00
    // 03 01 00 01.
    const QByteArray bytes = minimalMagnitude(number);
    std::array<char, kFieldLengthBytes> length{};
    qToBigEndian(static_cast<quint32>(bytes.size()), length.data());
    out.append(length.data(), kFieldLengthBytes).append(bytes);
}

class FieldReader {
public:
    explicit FieldReader(const QByteArray &data)
        : m_data(data)
    {
    }

    QByteArray next()
    {
        if (m_data.size() - m_pos < kFieldLengthBytes)
            failPrivateKey("truncated");
        const quint32 length = qFromBigEndian<quint32>(m_data.constData() + m_pos);
        m_pos += kFieldLengthBytes;
        if (length == 0)
            failPrivateKey("empty number");
        // The check above left at least four bytes, so the difference cannot be negative. Without
        // this test, mid would quietly return a shorter number.
        if (length > static_cast<quint64>(m_data.size() - m_pos))
            failPrivateKey("truncated");
        const QByteArray field = m_data.mid(m_pos, length);
        m_pos += length;
        return minimalMagnitude(field);
    }

private:
    // Only a reference, so the bytes must outlive the reader; decodePrivateKey keeps them in a
    // local.
    const QByteArray &m_data;
    qsizetype m_pos = 0;
};

} // namespace

QString encodeSpkiBase64(const RsaPublicKey &key) { return bytesToBase64(buildSpkiDer(key)); }

RsaPublicKey parseSpkiBase64(const QString &text)
{
    const auto der = base64ToBytes(text);
    if (!der)
        throw std::invalid_argument("Invalid SPKI: not base64");
    return parseSpkiDer(*der);
}

QString encodePrivateKey(const RsaPrivateKey &key)
{
    QByteArray out;
    appendField(out, key.modulus);
    appendField(out, key.privateExponent);
    appendField(out, key.prime1);
    appendField(out, key.prime2);
    return bytesToBase64(out);
}

RsaPrivateKey decodePrivateKey(const QString &text)
{
    const auto data = base64ToBytes(text);
    if (!data)
        failPrivateKey("not base64");
    FieldReader reader(*data);
    RsaPrivateKey key;
    // Each call moves the reader on, so these statements cannot be reordered.
    key.modulus = reader.next();
    key.privateExponent = reader.next();
    key.prime1 = reader.next();
    key.prime2 = reader.next();
    return key;
}

} // namespace solvane::security
