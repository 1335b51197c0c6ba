#include "security/crypto_encoding.h"

#include <QStringDecoder>

#include <openssl/evp.h>

#include <limits>

namespace solvane::security {

QString byteToHex(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex()); }

QString bytesToBase64(const QByteArray &bytes) { return QString::fromLatin1(bytes.toBase64()); }

namespace {

bool isBase64Digit(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The number of "=" that close a well-formed text, or none: only the last two
// characters may be padding, and a padded third-last character is no digit.
std::optional<qsizetype> base64Padding(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    while (padding < 2 && padding < qsizetype(text.size()) && text[text.size() - 1 - size_t(padding)] == '=')
        ++padding;
    const std::string_view digits = text.substr(0, text.size() - size_t(padding));
    for (const char c : digits) {
        if (!isBase64Digit(c))
            return std::nullopt;
    }
    return padding;
}

} // namespace

std::optional<QByteArray> base64ToBytes(QStringView text)
{
    // Qt accepts missing padding; stored values are always padded, so anything
    // else is damage.
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
    }
    const QByteArray ascii = text.toLatin1();
    return base64ToBytes(std::string_view(ascii.constData(), size_t(ascii.size())));
}

std::optional<QByteArray> base64ToBytes(std::string_view text)
{
    // Checked here and decoded by OpenSSL in one linear pass; its decoder alone
    // would let white space and missing padding through.
    const std::optional<qsizetype> padding = base64Padding(text);
    if (!padding || text.size() > size_t(std::numeric_limits<int>::max()))
        return std::nullopt;
    QByteArray bytes(qsizetype(text.size() / 4 * 3), Qt::Uninitialized);
    if (!text.empty()
        && EVP_DecodeBlock(reinterpret_cast<unsigned char *>(bytes.data()),
                           reinterpret_cast<const unsigned char *>(text.data()), int(text.size())) < 0)
        return std::nullopt;
    bytes.chop(*padding);
    return bytes;
}

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QByteArray minimalMagnitude(const QByteArray &bigEndian)
{
    qsizetype first = 0;
    while (first < bigEndian.size() && bigEndian[first] == '\0')
        ++first;
    if (first == bigEndian.size())
        return QByteArray(1, '\0');
    return bigEndian.mid(first);
}

} // namespace solvane::security
