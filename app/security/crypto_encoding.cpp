#include "security/crypto_encoding.h"

#include <QStringDecoder>

#include <openssl/evp.h>

#include <cstring>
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
//
// Only what OpenSSL's block decoder lets through is checked here, so that a
// reply's text is read once more at memchr's speed rather than a character at
// a time: the decoder refuses every character outside the alphabet, but reads
// "=" anywhere as a zero digit and trims white space at either end.
std::optional<qsizetype> base64Padding(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    while (padding < 2 && padding < qsizetype(text.size()) && text[text.size() - 1 - size_t(padding)] == '=')
        ++padding;
    const std::string_view digits = text.substr(0, text.size() - size_t(padding));
    if (digits.empty())
        return padding;
    if (!isBase64Digit(digits.front()) || !isBase64Digit(digits.back())
        || std::memchr(digits.data(), '=', digits.size()) != nullptr)
        return std::nullopt;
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
    // Checked here for what OpenSSL's decoder would let through (padding, "="
    // inside, white space at the ends); every other stray character makes the
    // decoder fail.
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
