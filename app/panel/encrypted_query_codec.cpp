#include "panel/encrypted_query_codec.h"

#include "panel/encrypted_http_exception.h"
#include "security/crypto_encoding.h"
#include "security/crypto_service.h"

#include <openssl/crypto.h>

#include <stdexcept>

namespace solvane::panel::query_codec {
namespace {

const QString kMissingFields = QStringLiteral("响应缺少加密字段");
const QString kExpired = QStringLiteral("响应已过期，拒绝接受");
const QString kBadIvLength = QStringLiteral("IV长度无效");
const QString kBadTagLength = QStringLiteral("Tag长度无效");
const QString kBadSignature = QStringLiteral("响应签名验证失败");

[[noreturn]] void failCheck(const QString &message)
{
    throw EncryptedHttpException(message, EncryptedHttpException::kReplyCheckFailed);
}

QString textField(const util::Json &answer, const char *key)
{
    const auto text = util::jsonString(answer, key);
    if (!text)
        throw std::invalid_argument(std::string("Reply field is not a text: ") + key);
    return *text;
}

QByteArray base64Field(const QString &text, const char *key)
{
    auto bytes = security::base64ToBytes(text);
    if (!bytes)
        throw std::invalid_argument(std::string("Reply field is not base64: ") + key);
    return *bytes;
}

} // namespace

QString signature(const QByteArray &sessionKey, const QString &encryptedData, const QString &iv, const QString &tag,
                  qint64 timestamp)
{
    const QByteArray macKey = security::byteToHex(security::CryptoService::sha256Digest(sessionKey)).toUtf8();
    // One buffer for the signed text: replies carry whole lists, and joining
    // the texts first would copy the ciphertext twice more.
    QByteArray message;
    message.reserve(encryptedData.size() + iv.size() + tag.size() + 20);
    for (const QString *part : {&encryptedData, &iv, &tag})
        message += part->toUtf8();
    message += QByteArray::number(timestamp);
    return security::byteToHex(security::CryptoService::hmacSha256(message, macKey));
}

util::Json encryptEnvelope(const util::Json &envelope, const QByteArray &sessionKey, qint64 nowSeconds)
{
    security::CryptoService crypto;
    crypto.setMasterKey(sessionKey);
    const security::EncryptedPayload payload = crypto.encryptText(util::dumpJson(envelope));
    const QString encryptedData = security::bytesToBase64(payload.ciphertext);
    const QString iv = security::bytesToBase64(payload.iv);
    const QString tag = security::bytesToBase64(payload.tag);

    util::Json body = util::Json::object();
    body["encrypted_data"] = util::toStd(encryptedData);
    body["iv"] = util::toStd(iv);
    body["tag"] = util::toStd(tag);
    body["timestamp"] = nowSeconds;
    body["signature"] = util::toStd(signature(sessionKey, encryptedData, iv, tag, nowSeconds));
    return body;
}

QString decryptResponse(const util::Json &answer, const QByteArray &sessionKey, qint64 nowSeconds)
{
    for (const char *key : {"encrypted_data", "iv", "tag", "timestamp"}) {
        if (!answer.contains(key))
            failCheck(kMissingFields);
    }
    if (!answer["timestamp"].is_number_integer())
        throw std::invalid_argument("Reply timestamp is not an integer");
    const qint64 timestamp = answer["timestamp"].get<qint64>();
    if (timestamp > nowSeconds + kReplyWindowSeconds || timestamp < nowSeconds - kReplyWindowSeconds)
        failCheck(kExpired);

    const QString encryptedText = textField(answer, "encrypted_data");
    const QString ivText = textField(answer, "iv");
    const QString tagText = textField(answer, "tag");
    security::EncryptedPayload payload;
    payload.iv = base64Field(ivText, "iv");
    if (payload.iv.size() != security::CryptoService::kNonceBytes)
        failCheck(kBadIvLength);
    payload.tag = base64Field(tagText, "tag");
    if (payload.tag.size() != security::CryptoService::kTagBytes)
        failCheck(kBadTagLength);

    const auto given = answer.find("signature");
    if (given != answer.end() && !given->is_null()) {
        const QString givenText = textField(answer, "signature");
        if (!givenText.isEmpty()
            && !constantTimeEquals(givenText, signature(sessionKey, encryptedText, ivText, tagText, timestamp)))
            failCheck(kBadSignature);
    }

    payload.ciphertext = base64Field(encryptedText, "encrypted_data");
    payload.timestamp = timestamp;
    security::CryptoService crypto;
    crypto.setMasterKey(sessionKey);
    return crypto.decryptToText(payload);
}

bool constantTimeEquals(const QString &a, const QString &b)
{
    const QByteArray left = a.toUtf8();
    const QByteArray right = b.toUtf8();
    if (left.size() != right.size())
        return false;
    return CRYPTO_memcmp(left.constData(), right.constData(), size_t(left.size())) == 0;
}

} // namespace solvane::panel::query_codec
