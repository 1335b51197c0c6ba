// The envelope's encryption and signature and the checks of an encrypted reply,
// without a transport.
#include "panel/encrypted_http_exception.h"
#include "panel/encrypted_query_codec.h"
#include "panel/gateway_error.h"
#include "security/crypto_service.h"

#include <gtest/gtest.h>

#include <functional>

namespace solvane::panel {
namespace {

namespace codec = query_codec;

// The codec takes the current time as an argument. With a fixed value the age limits can be tested
// to the exact second.
constexpr qint64 kNow = 1'700'000'000;

// Gives 32 bytes with the values 0 to 31. They are appended one char at a time, so the leading
// zero byte is kept and does not end the key as it would in a C string.
QByteArray testKey()
{
    QByteArray key;
    for (char i = 0; i < 32; ++i)
        key.append(i);
    return key;
}

util::Json sampleEnvelope()
{
    return {{"v", 2}, {"a", "user.info"}, {"p", util::Json::object()}, {"s", nullptr}, {"t", kNow}};
}

TEST(QueryCodec, SignatureMatchesAnIndependentHmacOverTheHexKeyDigest)
{
    // Computed with Python's hmac/hashlib: the MAC key is the hex text of SHA-256(key).
    EXPECT_EQ(codec::signature(testKey(), "AAAA", "BBBB", "CCCC", kNow),
              "f3793e5fd5e900d59729d7a49dfb8776b22dc0819d0500a95fe03a4b35b6ae55");
}

TEST(QueryCodec, EnvelopeRoundTripsThroughItsOwnReplyChecks)
{
    // The body of a query has the same form as an encrypted reply, which lets the codec's own
    // reply checks verify it without a server.
    const util::Json body = codec::encryptEnvelope(sampleEnvelope(), testKey(), kNow);
    std::vector<std::string> keys;
    for (const auto &item : body.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"encrypted_data", "iv", "tag", "timestamp", "signature"}));
    EXPECT_EQ(body["timestamp"], kNow);
    const std::string signature = body["signature"];
    // SHA-256 yields 32 bytes, which are 64 hex digits. Lower case is part of the format, since
    // the comparison of signatures does not ignore case.
    EXPECT_EQ(signature.size(), 64u);
    EXPECT_EQ(QString::fromStdString(signature), QString::fromStdString(signature).toLower());

    const QString plain = codec::decryptResponse(body, testKey(), kNow);
    // The parsed values are compared and not the texts, so the check does not depend on spacing in
    // the JSON.
    EXPECT_EQ(util::parseJson(plain), sampleEnvelope());

    // A fresh nonce for every query.
    EXPECT_NE(codec::encryptEnvelope(sampleEnvelope(), testKey(), kNow)["iv"], body["iv"]);
    // A 16-byte key is refused outright, although AES as such knows that length.
    EXPECT_THROW(codec::encryptEnvelope(sampleEnvelope(), testKey().left(16), kNow), std::invalid_argument);
}

// Re-signs an answer after a change, as a server that sent it that way would.
void resign(util::Json &answer, const QByteArray &key)
{
    // The signature covers the data, the nonce, the tag and the timestamp, so this must come after
    // the last change to any of them.
    answer["signature"] = util::toStd(codec::signature(
        key, QString::fromStdString(answer["encrypted_data"]), QString::fromStdString(answer["iv"]),
        QString::fromStdString(answer["tag"]), answer["timestamp"].get<qint64>()));
}

// One way of altering a good reply, with the result it must lead to.
struct ReplyCase {
    const char *name;
    std::function<void(util::Json &)> change;
    // Empty: accepted. Otherwise the EncryptedHttpException message (code 500),
    // or "crypto" for a failed decryption.
    QString failure;
};

TEST(QueryCodec, ReplyChecksGiveTheirOwnTexts)
{
    const QByteArray key = testKey();
    // The window includes its edges: 300 seconds either way pass and 301 fail. Changed replies are
    // signed again where another check is meant to decide, so the signature cannot be what fails.
    // The two Base64 texts decode to 8 and 12 zero bytes, both of the wrong length. The tampered
    // data keeps its old signature and so fails there, or in decryption once the signature is
    // gone.
    const std::vector<ReplyCase> cases = {
        {"untouched", [](util::Json &) {}, {}},
        {"no encrypted_data", [](util::Json &a) { a.erase("encrypted_data"); }, u"响应缺少加密字段"_qs},
        {"no iv", [](util::Json &a) { a.erase("iv"); }, u"响应缺少加密字段"_qs},
        {"no tag", [](util::Json &a) { a.erase("tag"); }, u"响应缺少加密字段"_qs},
        {"no timestamp", [](util::Json &a) { a.erase("timestamp"); }, u"响应缺少加密字段"_qs},
        {"300 s old", [&](util::Json &a) { a["timestamp"] = kNow - 300; resign(a, key); }, {}},
        {"300 s ahead", [&](util::Json &a) { a["timestamp"] = kNow + 300; resign(a, key); }, {}},
        {"301 s old", [&](util::Json &a) { a["timestamp"] = kNow - 301; resign(a, key); }, u"响应已过期，拒绝接受"_qs},
        {"301 s ahead", [&](util::Json &a) { a["timestamp"] = kNow + 301; resign(a, key); }, u"响应已过期，拒绝接受"_qs},
        {"8-byte nonce", [&](util::Json &a) { a["iv"] = "AAAAAAAAAAA="; resign(a, key); }, u"IV长度无效"_qs},
        {"12-byte tag", [&](util::Json &a) { a["tag"] = "AAAAAAAAAAAAAAAA"; resign(a, key); }, u"Tag长度无效"_qs},
        {"upper-case signature",
         [](util::Json &a) { a["signature"] = QString::fromStdString(a["signature"]).toUpper().toStdString(); },
         u"响应签名验证失败"_qs},
        {"signature of another key",
         [](util::Json &a) { resign(a, QByteArray(32, 'k')); }, u"响应签名验证失败"_qs},
        {"empty signature is not checked", [](util::Json &a) { a["signature"] = ""; }, {}},
        {"missing signature is not checked", [](util::Json &a) { a.erase("signature"); }, {}},
        {"tampered ciphertext, signed", [&](util::Json &a) { a["encrypted_data"] = "AAAA"; }, u"响应签名验证失败"_qs},
        {"tampered ciphertext, unsigned",
         [&](util::Json &a) { a["encrypted_data"] = "AAAA"; a.erase("signature"); }, "crypto"},
    };
    for (const ReplyCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a newly encrypted reply, so changes do not add up from one case to
        // the next.
        util::Json answer = codec::encryptEnvelope(sampleEnvelope(), key, kNow);
        c.change(answer);
        if (c.failure.isEmpty()) {
            EXPECT_EQ(util::parseJson(codec::decryptResponse(answer, key, kNow)), sampleEnvelope());
        } else if (c.failure == "crypto") {
            // A failed decryption has a type of its own, and callers can tell it from the checks
            // before it, which share code 500 and differ by message.
            EXPECT_THROW(codec::decryptResponse(answer, key, kNow), security::CryptoError);
        } else {
            try {
                codec::decryptResponse(answer, key, kNow);
                ADD_FAILURE() << "accepted";
            } catch (const EncryptedHttpException &error) {
                EXPECT_EQ(error.message(), c.failure);
                EXPECT_EQ(error.code(), 500);
            }
        }
    }
}

TEST(QueryCodec, FieldsOfTheWrongKindEndTheCheckWithTheirOwnError)
{
    util::Json answer = codec::encryptEnvelope(sampleEnvelope(), testKey(), kNow);
    // The digits are right but the value is text, and it is not converted. Neither this reply nor
    // the next is signed again, so the invalid_argument also shows that the wrong kind is noticed
    // before the signature mismatch.
    answer["timestamp"] = "1700000000";
    EXPECT_THROW(codec::decryptResponse(answer, testKey(), kNow), std::invalid_argument);
    answer = codec::encryptEnvelope(sampleEnvelope(), testKey(), kNow);
    answer["iv"] = "not base64!";
    EXPECT_THROW(codec::decryptResponse(answer, testKey(), kNow), std::invalid_argument);
}

TEST(QueryCodec, ConstantTimeComparisonNeedsEqualLengthAndContent)
{
    EXPECT_TRUE(codec::constantTimeEquals("abc", "abc"));
    EXPECT_FALSE(codec::constantTimeEquals("abc", "abd"));
    // A common prefix is not enough; a comparison over the shorter length alone would pass this
    // pair.
    EXPECT_FALSE(codec::constantTimeEquals("abc", "abcd"));
    EXPECT_TRUE(codec::constantTimeEquals("", ""));
}

TEST(GatewayError, EachCodeRaisesItsErrorAndMessage)
{
    struct Case {
        int code;
        QString message; // expected; empty for the device exceptions
    };
    // Most codes put their own text before the gateway's message. 1005 and the unknown 9999 pass
    // the message on bare, so a new code still gives a usable error.
    const std::vector<Case> cases = {
        {1001, u"密钥无效: boom"_qs},
        {1002, "RSA key error: boom"},
        {1003, u"签名验证失败: boom"_qs},
        {1004, u"解密失败: boom"_qs},
        {1005, "boom"},
        {2001, "Server connection failed: boom"},
        {2002, u"认证失败: boom"_qs},
        {2003, u"请求过于频繁: boom"_qs},
        {3003, "Device not found: boom"},
        {4001, "Invalid parameters: boom"},
        {4002, "Service disabled: boom"},
        {5001, "Key configuration error: boom"},
        {9999, "boom"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        try {
            throwGatewayError(c.code, {{"code", c.code}, {"message", "boom"}});
        } catch (const EncryptedHttpException &error) {
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.message(), c.message);
            EXPECT_EQ(error.toString(), QStringLiteral("EncryptedHttpException(%1): %2").arg(c.code).arg(c.message));
        }
    }

    // Device codes raise types of their own, which lets callers react to them without comparing
    // numbers.
    EXPECT_THROW(throwGatewayError(3001, {{"code", 3001}, {"message", "full"}}), DeviceLimitExceededException);
    try {
        // The message is left out here, and a fixed text takes its place instead of a lookup
        // error.
        throwGatewayError(3002, {{"code", 3002}});
    } catch (const DeviceKickedException &error) {
        EXPECT_EQ(error.message(), "Unknown error");
    }
}

} // namespace
} // namespace solvane::panel
