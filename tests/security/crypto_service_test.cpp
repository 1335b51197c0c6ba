/*
 * Checks the crypto service, the RSA key parsers and the base64 and hex helpers, partly against
 * reference vectors and partly by round trips. The vector tests pick a group from a shared JSON
 * document, decode its hex or base64 fields and compare results. AES work needs an object whose
 * master key was set first, while digests, HMAC, RSA decryption and random bytes are static calls
 * without that state. Further tests cover missing or wrong keys, altered input and malformed text,
 * where an error or an empty optional is the expected result.
 */
#include "support/secure_test_env.h"

#include "platform/clock.h"
#include "security/crypto_encoding.h"
#include "security/crypto_service.h"
#include "security/rsa_key_text.h"

#include <algorithm>
#include <string>
#include <string_view>

using namespace solvane;
using security::CryptoService;
using security::EncryptedPayload;
using test::hexField;

namespace {

// Returns a copy, which a range-for directly over the call keeps alive until the loop ends.
util::Json vectors(const char *group) { return test::cryptoVectors().at(group); }

CryptoService serviceWithKey(const QByteArray &key)
{
    // setMasterKey() throws for any length but 32 bytes, so a vector with a shorter AES key would
    // fail here, before any decryption.
    CryptoService crypto;
    crypto.setMasterKey(key);
    return crypto;
}

// Builds the pair from the plain hex numbers, independent of the stored key formats, so it can
// also serve as the yardstick for the key parsers.
security::RsaKeyPair vectorKeyPair()
{
    const util::Json rsa = vectors("rsa");
    security::RsaKeyPair pair;
    pair.publicKey = {hexField(rsa, "n_hex"), hexField(rsa, "e_hex")};
    pair.privateKey = {hexField(rsa, "n_hex"), hexField(rsa, "d_hex"), hexField(rsa, "p_hex"), hexField(rsa, "q_hex")};
    return pair;
}

} // namespace

TEST(CryptoVectors, Sha256AndHmacMatchReference)
{
    // An empty group would skip the loop and let the test pass without checking anything.
    ASSERT_FALSE(vectors("sha256").empty());
    for (const auto &v : vectors("sha256"))
        EXPECT_EQ(CryptoService::sha256Digest(hexField(v, "message_hex")).toHex(), hexField(v, "digest_hex").toHex());
    ASSERT_FALSE(vectors("hmac_sha256").empty());
    for (const auto &v : vectors("hmac_sha256"))
        EXPECT_EQ(CryptoService::hmacSha256(hexField(v, "message_hex"), hexField(v, "key_hex")).toHex(),
                  hexField(v, "mac_hex").toHex());
}

TEST(CryptoVectors, HmacOverPiecesIsTheHmacOfTheirJoin)
{
    for (const auto &v : vectors("hmac_sha256")) {
        // The pieces are views into this string, so it has to stay alive and unchanged until the
        // HMAC is computed.
        const std::string message = hexField(v, "message_hex").toStdString();
        const std::string_view whole(message);
        // Rounds down, and the last piece takes the rest: 8 bytes give third = 2 and pieces of 2,
        // 0, 2 and 4 bytes. Below 3 bytes third is 0 and the last piece carries the whole message.
        // The empty piece in between must not alter the result.
        const size_t third = message.size() / 3;
        const QByteArray pieces = CryptoService::hmacSha256(
            {whole.substr(0, third), {}, whole.substr(third, third), whole.substr(2 * third)}, hexField(v, "key_hex"));
        EXPECT_EQ(pieces.toHex(), hexField(v, "mac_hex").toHex()) << message.size() << " bytes";
    }
}

TEST(CryptoVectors, AesGcmDecryptsReferenceAndRejectsTampering)
{
    ASSERT_FALSE(vectors("aes_256_gcm").empty());
    for (const auto &v : vectors("aes_256_gcm")) {
        const CryptoService crypto = serviceWithKey(hexField(v, "key_hex"));
        // The final 0 is the timestamp. Decryption succeeds with it, so the time plays no part in
        // authentication.
        EncryptedPayload payload{hexField(v, "ciphertext_hex"), hexField(v, "nonce_hex"), hexField(v, "tag_hex"), 0};
        EXPECT_EQ(crypto.decryptBytes(payload), hexField(v, "plaintext_hex"));

        // Each altered payload is a fresh copy with a single flipped bit, so a failure points at
        // one field. GCM authenticates the data under key and nonce, and a mismatch has to throw
        // instead of returning changed plaintext.
        EncryptedPayload badTag = payload;
        badTag.tag[0] = char(badTag.tag[0] ^ 1);
        EXPECT_THROW(crypto.decryptBytes(badTag), security::CryptoError);
        EncryptedPayload badNonce = payload;
        badNonce.iv[11] = char(badNonce.iv[11] ^ 0x80);
        EXPECT_THROW(crypto.decryptBytes(badNonce), security::CryptoError);
        // A vector with empty plaintext has an empty ciphertext, which offers no byte to flip.
        if (!payload.ciphertext.isEmpty()) {
            EncryptedPayload badData = payload;
            badData.ciphertext[0] = char(badData.ciphertext[0] ^ 1);
            EXPECT_THROW(crypto.decryptBytes(badData), security::CryptoError);
        }
    }
}

TEST(CryptoVectors, OaepUnwrapsReferenceCiphertexts)
{
    // A named copy, so that the array looped over outlives the loop.
    const util::Json rsa = vectors("rsa");
    ASSERT_FALSE(rsa.at("oaep").empty());
    for (const auto &v : rsa.at("oaep")) {
        const auto ciphertext = security::base64ToBytes(QString::fromStdString(v.at("ciphertext_base64")));
        ASSERT_TRUE(ciphertext);
        EXPECT_EQ(CryptoService::rsaOaepDecrypt(*ciphertext, vectorKeyPair()), hexField(v, "plaintext_hex"));
    }
}

TEST(CryptoVectors, OaepUnwrapsWithTheStoredKeyForms)
{
    // The forms another implementation wrote read back into a working key.
    const util::Json rsa = vectors("rsa");
    // Comparing the parsed pair with the hex numbers shows that no component was lost or swapped;
    // the decryption afterwards shows that the pair works.
    const security::RsaKeyPair pair{security::parseSpkiBase64(QString::fromStdString(rsa.at("spki_base64"))),
                                   security::decodePrivateKey(QString::fromStdString(rsa.at("private_key_text")))};
    EXPECT_EQ(pair, vectorKeyPair());
    const auto &first = rsa.at("oaep").at(0);
    const auto ciphertext = security::base64ToBytes(QString::fromStdString(first.at("ciphertext_base64")));
    ASSERT_TRUE(ciphertext);
    EXPECT_EQ(CryptoService::rsaOaepDecrypt(*ciphertext, pair), hexField(first, "plaintext_hex"));
}

TEST(CryptoService, OaepFailureIsLoggedAndRaised)
{
    const util::Json rsa = vectors("rsa");
    // Not const, as one bit is flipped below. The RSA step then yields an unrelated number, which
    // the OAEP padding check rejects.
    auto ciphertext = security::base64ToBytes(QString::fromStdString(rsa.at("oaep").at(0).at("ciphertext_base64")));
    ASSERT_TRUE(ciphertext);
    (*ciphertext)[10] = char((*ciphertext)[10] ^ 1);
    test::LogCapture log;
    EXPECT_THROW(CryptoService::rsaOaepDecrypt(*ciphertext, vectorKeyPair()), security::CryptoError);
    EXPECT_TRUE(log.contains("[CryptoService] RSA-OAEP SHA256 decryption failed: "));
}

TEST(CryptoService, MasterKeyMustBe32Bytes)
{
    CryptoService crypto;
    // 31 and 33 lie on either side of the only accepted length. 16 would be a valid AES-128 key
    // and is refused all the same.
    for (const int length : {0, 16, 31, 33}) {
        try {
            crypto.setMasterKey(QByteArray(length, 'k'));
            ADD_FAILURE() << "accepted " << length << " bytes";
        } catch (const std::invalid_argument &error) {
            EXPECT_STREQ(error.what(), "Master key must be 32 bytes");
        }
    }
    // A rejected key leaves the previous one in place.
    crypto.setMasterKey(QByteArray(32, 'a'));
    // Sealed before the rejected call: if that call replaced or cleared the key, the decryption at
    // the end would throw.
    const EncryptedPayload sealed = crypto.encryptText(QStringLiteral("x"));
    EXPECT_THROW(crypto.setMasterKey(QByteArray(16, 'b')), std::invalid_argument);
    EXPECT_EQ(crypto.decryptToText(sealed), QStringLiteral("x"));
}

TEST(CryptoService, RefusesWorkWithoutKey)
{
    const CryptoService crypto;
    try {
        crypto.encryptBytes("data");
        ADD_FAILURE() << "encrypted without a key";
    } catch (const security::CryptoStateError &error) {
        EXPECT_STREQ(error.what(), "CryptoService not initialized. Call initialize() first.");
    }
    // Nonce and tag have their proper sizes, so the missing key is what must be reported, and as a
    // CryptoStateError, not as a failed decryption.
    EXPECT_THROW(crypto.decryptBytes(EncryptedPayload{"", QByteArray(12, 0), QByteArray(16, 0), 0}),
                 security::CryptoStateError);
}

TEST(CryptoService, EncryptionUsesFreshNoncesAndRoundTrips)
{
    // The clock counts milliseconds, the payload whole seconds: 1'700'000'123'456 becomes
    // 1'700'000'123, with the 456 ms dropped.
    platform::ManualClock clock(1'700'000'123'456);
    platform::Clock::setInstance(&clock);
    const CryptoService crypto = serviceWithKey(CryptoService::randomKey32());

    // Empty input is valid: nothing to encrypt, but still a 12-byte nonce and a 16-byte tag that
    // authenticates the empty message.
    const EncryptedPayload empty = crypto.encryptBytes({});
    EXPECT_TRUE(empty.ciphertext.isEmpty());
    EXPECT_EQ(empty.tag.size(), 16);
    EXPECT_EQ(empty.iv.size(), 12);
    EXPECT_EQ(empty.timestamp, 1'700'000'123);
    EXPECT_EQ(crypto.decryptBytes(empty), QByteArray());

    const QString text = QStringLiteral("{\"a\":\"user.info\",\"p\":\"密码\"}");
    const EncryptedPayload first = crypto.encryptText(text);
    const EncryptedPayload second = crypto.encryptText(text);
    // The same text under the same key must get a new nonce each time, as GCM loses its protection
    // when a nonce repeats under one key.
    EXPECT_NE(first.iv, second.iv);
    EXPECT_NE(first.ciphertext, second.ciphertext);
    // GCM adds no padding, so the sizes match. The length is taken in UTF-8 bytes because the two
    // Chinese characters need three bytes each but count as one QChar each.
    EXPECT_EQ(first.ciphertext.size(), text.toUtf8().size());
    EXPECT_EQ(crypto.decryptToText(first), text);

    const util::Json json = first.toJson();
    EXPECT_EQ(json.at("encrypted_data"), util::toStd(security::bytesToBase64(first.ciphertext)));
    EXPECT_EQ(json.at("iv"), util::toStd(security::bytesToBase64(first.iv)));
    EXPECT_EQ(json.at("tag"), util::toStd(security::bytesToBase64(first.tag)));
    EXPECT_EQ(json.at("timestamp"), 1'700'000'123);
    // The global pointer refers to a local clock and has to be reset before that clock is
    // destroyed, or later tests would read through a dangling pointer.
    platform::Clock::setInstance(nullptr);
}

TEST(CryptoService, DecryptedTextMustBeUtf8)
{
    const CryptoService crypto = serviceWithKey(CryptoService::randomKey32());
    // Encryption takes any bytes, so the error comes from the conversion to text. 0xff never
    // occurs in UTF-8, and e4 b8 is a three-byte character cut short.
    EXPECT_THROW(crypto.decryptToText(crypto.encryptBytes("\xff\xfe")), security::CryptoError);
    EXPECT_THROW(crypto.decryptToText(crypto.encryptBytes("\xe4\xb8")), security::CryptoError);
}

TEST(CryptoService, RandomBytesHaveTheAskedLength)
{
    EXPECT_EQ(CryptoService::randomBytes(0).size(), 0);
    EXPECT_EQ(CryptoService::randomBytes(8).size(), 8);
    // Two uniformly random 32-byte keys are equal with a chance of 1 in 2^256, so this does not
    // fail by accident.
    EXPECT_NE(CryptoService::randomKey32(), CryptoService::randomKey32());
}

TEST(CryptoEncoding, StrictBase64AndHex)
{
    EXPECT_EQ(security::byteToHex(QByteArray::fromHex("00ff0a")), QStringLiteral("00ff0a"));
    EXPECT_EQ(security::base64ToBytes(u"YWJj"), QByteArray("abc"));
    // Empty text is the valid encoding of no bytes: the optional holds an empty array, unlike the
    // rejected texts below.
    EXPECT_EQ(security::base64ToBytes(u""), QByteArray());
    // In turn: missing padding twice, '=' before a digit, a space inside, the URL-safe alphabet,
    // text after the padding, and characters outside ASCII.
    for (const QString &bad : QStringList{"YWJ", "YQ", "YW=j", "YW Jj", "-_-_", "YQ==YQ==", "éééé"})
        EXPECT_FALSE(security::base64ToBytes(bad).has_value()) << bad.toStdString();
}

// Every byte in every place of a few well-formed texts: accepted exactly when
// the text stays standard padded base64, and then decoded as Qt decodes it.
// Guards the checks left to OpenSSL's decoder, which on its own reads "=" as a
// digit and trims white space and line ends at either end.
TEST(CryptoEncoding, StrictBase64ByteByByte)
{
    // Spelled out because isalnum() depends on the locale and is undefined for negative char
    // values, which bytes from 128 on can become.
    const auto isDigit = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    };
    const auto wellFormed = [&](const std::string &text) {
        // Counts what precedes the trailing '='. "YWJjZA==" gives 6 with 2 pads and passes; with
        // its 'A' replaced by '=' it gives 5 with 3 pads and fails. Were all characters '=', npos
        // + 1 would wrap to 0.
        const size_t digits = text.find_last_not_of('=') + 1;
        return text.size() - digits <= 2
            && std::all_of(text.begin(), text.begin() + std::ptrdiff_t(digits), isDigit);
    };
    // The texts have no, two, one and no pads. Replacing a byte never changes the length, so it
    // stays a multiple of four and wellFormed need not check it.
    for (const std::string original : {"YWJj", "YWJjZA==", "YWJjZGU=", "YWJjZGVm"}) {
        for (size_t place = 0; place < original.size(); ++place) {
            for (int byte = 0; byte < 256; ++byte) {
                std::string text = original;
                text[place] = char(byte);
                // The view carries its length, so a zero byte is tested like the others and does
                // not cut the text short.
                const auto decoded = security::base64ToBytes(std::string_view(text));
                SCOPED_TRACE(testing::Message() << original << " with byte " << byte << " at " << place);
                ASSERT_EQ(decoded.has_value(), wellFormed(text));
                if (decoded) {
                    // Qt's decoder skips invalid characters by default, so it can confirm the
                    // bytes of an accepted text but not whether a text should be accepted.
                    EXPECT_EQ(*decoded, QByteArray::fromBase64(QByteArray::fromStdString(text)));
                }
            }
        }
    }
    // Runs that the decoder would trim whole, leaving a well-formed rest.
    for (const std::string_view padded : {"    YWJj", "\t\t\t\tYWJj", "YWJj    ", "YWJj\r\n\r\n", "YWJj----", "YW==\n\n\n\n"})
        EXPECT_FALSE(security::base64ToBytes(padded).has_value()) << padded;
}
