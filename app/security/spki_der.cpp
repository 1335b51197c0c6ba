#include "security/spki_der.h"

#include "security/crypto_encoding.h"

#include <cstdint>
#include <stdexcept>

namespace solvane::security {
namespace {

constexpr char kSequence = 0x30;
constexpr char kBitString = 0x03;
constexpr char kInteger = 0x02;
constexpr char kNull = 0x05;

// rsaEncryption, 1.2.840.113549.1.1.1
const QByteArray &rsaEncryptionOid()
{
    static const QByteArray oid = QByteArray::fromHex("06092a864886f70d010101");
    return oid;
}

[[noreturn]] void fail(const char *what) { throw std::invalid_argument(std::string("Invalid SPKI: ") + what); }

// Reads DER elements front to back. Every read is checked against the end of
// the data: a damaged or hostile key must not make the reader step outside it.
class DerReader {
public:
    explicit DerReader(const QByteArray &data)
        : m_data(data)
    {
    }

    // Reads the tag (failing with what when it is not the expected one) and the
    // length that follows; the content must fit in the remaining data.
    qsizetype enter(char tag, const char *what)
    {
        if (m_pos >= m_data.size() || m_data[m_pos] != tag)
            fail(what);
        ++m_pos;
        const qsizetype length = readLength();
        if (length > m_data.size() - m_pos)
            fail("element runs past the end of the data");
        return length;
    }

    void skip(qsizetype count)
    {
        if (count > m_data.size() - m_pos)
            fail("element runs past the end of the data");
        m_pos += count;
    }

    QByteArray take(qsizetype count)
    {
        const qsizetype start = m_pos;
        skip(count);
        return m_data.mid(start, count);
    }

private:
    qsizetype readLength()
    {
        const auto first = static_cast<std::uint8_t>(takeLengthByte());
        if ((first & 0x80) == 0)
            return first;
        std::uint64_t length = 0;
        for (int i = 0; i < (first & 0x7f); ++i) {
            length = (length << 8) | static_cast<std::uint8_t>(takeLengthByte());
            // A length beyond the whole data can only grow; stop before it overflows.
            if (length > static_cast<std::uint64_t>(m_data.size()))
                fail("element runs past the end of the data");
        }
        return static_cast<qsizetype>(length);
    }

    char takeLengthByte()
    {
        if (m_pos >= m_data.size())
            fail("element runs past the end of the data");
        return m_data[m_pos++];
    }

    const QByteArray &m_data;
    qsizetype m_pos = 0;
};

QByteArray lengthBytes(qsizetype length)
{
    QByteArray out;
    if (length < 0x80) {
        out.append(char(length));
    } else if (length <= 0xff) {
        out.append(char(0x81)).append(char(length));
    } else if (length <= 0xffff) {
        out.append(char(0x82)).append(char(length >> 8)).append(char(length));
    } else if (length <= 0xffffff) {
        out.append(char(0x83)).append(char(length >> 16)).append(char(length >> 8)).append(char(length));
    } else {
        throw std::invalid_argument("DER element too long");
    }
    return out;
}

} // namespace

QByteArray derTlv(char tag, const QByteArray &content)
{
    return QByteArray(1, tag) + lengthBytes(content.size()) + content;
}

QByteArray derInteger(const QByteArray &number)
{
    QByteArray content = minimalMagnitude(number);
    // A set top bit would read as negative.
    if (static_cast<std::uint8_t>(content[0]) & 0x80)
        content.prepend('\0');
    return content;
}

QByteArray buildSpkiDer(const RsaPublicKey &key)
{
    const QByteArray algorithm = derTlv(kSequence, rsaEncryptionOid() + derTlv(kNull, {}));
    const QByteArray rsaKey = derTlv(kSequence, derTlv(kInteger, derInteger(key.modulus))
                                                    + derTlv(kInteger, derInteger(key.exponent)));
    const QByteArray bitString = derTlv(kBitString, QByteArray(1, '\0') + rsaKey);
    return derTlv(kSequence, algorithm + bitString);
}

RsaPublicKey parseSpkiDer(const QByteArray &der)
{
    DerReader reader(der);
    reader.enter(kSequence, "expected SEQUENCE");
    reader.skip(reader.enter(kSequence, "expected AlgorithmIdentifier"));
    reader.enter(kBitString, "expected BIT STRING");
    reader.skip(1); // unused-bits count
    reader.enter(kSequence, "expected RSAPublicKey SEQUENCE");
    RsaPublicKey key;
    key.modulus = minimalMagnitude(reader.take(reader.enter(kInteger, "expected modulus INTEGER")));
    key.exponent = minimalMagnitude(reader.take(reader.enter(kInteger, "expected exponent INTEGER")));
    return key;
}

} // namespace solvane::security
