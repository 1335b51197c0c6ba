#include "security/crypto_encoding.h"

#include <QStringDecoder>

namespace solvane::security {

QString byteToHex(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex()); }

QString bytesToBase64(const QByteArray &bytes) { return QString::fromLatin1(bytes.toBase64()); }

std::optional<QByteArray> base64ToBytes(QStringView text)
{
    // Qt accepts missing padding; stored values are always padded, so anything
    // else is damage.
    if (text.size() % 4 != 0)
        return std::nullopt;
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
    }
    auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return std::nullopt;
    return std::move(result.decoded);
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
