/*
 * Turns a JSON envelope into an encrypted, signed query body, and an encrypted reply back into
 * plaintext, keeping no state between calls. Both directions sign through signatureHex, which
 * works on the base64 texts as they travel, not on the decoded bytes. A reply passes its field,
 * timestamp, length and signature checks before its ciphertext is decoded and decrypted. The
 * caller supplies the session key and the current time in seconds.
 */
#include "panel/encrypted_query_codec.h"

#include "panel/encrypted_http_exception.h"
#include "security/crypto_encoding.h"
#include "security/crypto_service.h"

#include <openssl/crypto.h>

#include <stdexcept>
#include <string_view>

namespace solvane::panel::query_codec {
namespace {

const QString kMissingFields = QStringLiteral("响应缺少加密字段");
const QString kExpired = QStringLiteral("响应已过期，拒绝接受");
const QString kBadIvLength = QStringLiteral("IV长度无效");
const QString kBadTagLength = QStringLiteral("Tag长度无效");
const QString kBadSignature = QStringLiteral("响应签名验证失败");

using security::CryptoService;

// The lengths are compared first because CRYPTO_memcmp reads the same number of bytes from both
// sides. Texts of different length return at once, so constant time applies to the content, not to
// the length.
bool constantTimeEquals(std::string_view left, const QByteArray &right)
{
    return left.size() == size_t(right.size()) && CRYPTO_memcmp(left.data(), right.constData(), left.size()) == 0;
}

[[noreturn]] void failCheck(const QString &message)
{
    throw EncryptedHttpException(message, EncryptedHttpException::kReplyCheckFailed);
}

// Reply fields are read where they lie in the JSON document: a reply can
// carry a whole list, and every conversion would copy it again.
const std::string &textField(const util::Json &answer, const char *key)
{
    const auto it = answer.find(key);
    if (it == answer.end() || !it->is_string())
        throw std::invalid_argument(std::string("Reply field is not a text: ") + key);
    return it->get_ref<const std::string &>();
}

// Bad base64 throws std::invalid_argument naming the field, while failCheck throws the panel error
// with code 500, so a caller can tell a malformed reply from a rejected one.
QByteArray base64Field(const std::string &text, const char *key)
{
    auto bytes = security::base64ToBytes(std::string_view(text));
    if (!bytes)
        throw std::invalid_argument(std::string("Reply field is not base64: ") + key);
    return std::move(*bytes);
}

std::string_view viewOf(const QByteArray &bytes) { return std::string_view(bytes.constData(), size_t(bytes.size())); }

// The signature's hex text over the texts as bytes: its steps, on UTF-8 at hand.
// The texts are signed where they lie: replies carry whole lists, and joining
// them first would copy the ciphertext once more.
QByteArray signatureHex(const QByteArray &sessionKey, std::string_view encryptedData, std::string_view iv,
                        std::string_view tag, qint64 timestamp)
{
    // The MAC key is the digest's 64 hex characters as text, not its 32 raw bytes; using the raw
    // digest would change the signature.
    const QByteArray macKey = CryptoService::sha256Digest(sessionKey).toHex();
    const QByteArray decimalTime = QByteArray::number(timestamp);
    return CryptoService::hmacSha256({encryptedData, iv, tag, viewOf(decimalTime)}, macKey).toHex();
}

} // namespace

QString signature(const QByteArray &sessionKey, const QString &encryptedData, const QString &iv, const QString &tag,
                  qint64 timestamp)
{
    // The temporaries from toUtf8 live until the end of this full expression, so the views stay
    // valid while signatureHex runs. Keeping the views in variables first would leave them
    // dangling.
    return QString::fromLatin1(
        signatureHex(sessionKey, viewOf(encryptedData.toUtf8()), viewOf(iv.toUtf8()), viewOf(tag.toUtf8()), timestamp));
}

util::Json encryptEnvelope(const util::Json &envelope, const QByteArray &sessionKey, qint64 nowSeconds)
{
    CryptoService crypto;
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
    // The loop above has proved the key present, which operator[] on a const document requires.
    if (!answer["timestamp"].is_number_integer())
        throw std::invalid_argument("Reply timestamp is not an integer");
    const qint64 timestamp = answer["timestamp"].get<qint64>();
    // Both ends are inclusive: with now at 1000, timestamps 700 to 1300 pass, while 699 and 1301
    // count as expired.
    if (timestamp > nowSeconds + kReplyWindowSeconds || timestamp < nowSeconds - kReplyWindowSeconds)
        failCheck(kExpired);

    const std::string &encryptedText = textField(answer, "encrypted_data");
    const std::string &ivText = textField(answer, "iv");
    const std::string &tagText = textField(answer, "tag");
    security::EncryptedPayload payload;
    payload.iv = base64Field(ivText, "iv");
    if (payload.iv.size() != CryptoService::kNonceBytes)
        failCheck(kBadIvLength);
    payload.tag = base64Field(tagText, "tag");
    if (payload.tag.size() != CryptoService::kTagBytes)
        failCheck(kBadTagLength);

    // An absent, null or empty signature skips the comparison, while a value that is not a text
    // throws std::invalid_argument.
    const auto given = answer.find("signature");
    if (given != answer.end() && !given->is_null()) {
        const std::string &givenText = textField(answer, "signature");
        if (!givenText.empty()
            && !constantTimeEquals(givenText, signatureHex(sessionKey, encryptedText, ivText, tagText, timestamp)))
            failCheck(kBadSignature);
    }

    // Decoded only after the checks, so a rejected reply costs no decoding of a possibly long
    // list. The signature check needed the base64 text, not these bytes.
    payload.ciphertext = base64Field(encryptedText, "encrypted_data");
    payload.timestamp = timestamp;
    CryptoService crypto;
    crypto.setMasterKey(sessionKey);
    return crypto.decryptToText(payload);
}

bool constantTimeEquals(const QString &a, const QString &b)
{
    const QByteArray left = a.toUtf8();
    return constantTimeEquals(viewOf(left), b.toUtf8());
}

} // namespace solvane::panel::query_codec
