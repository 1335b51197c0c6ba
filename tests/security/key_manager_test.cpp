#include "support/secure_test_env.h"

#include "security/crypto_encoding.h"
#include "security/crypto_service.h"
#include "security/key_manager.h"
#include "security/rsa_key_text.h"
#include "security/secure_keys.h"
#include "security/secure_storage.h"

#include <QFileInfo>
#include <QProcess>

using namespace solvane;
using security::KeyManager;
using security::RsaKeyPair;
namespace keys = security::secure_keys;

namespace {

class KeyManagerTest : public test::SecureEnvironment {
protected:
    std::optional<QString> rawSecure(const QString &key) { return preferences().getString("secure_" + key); }
    RsaKeyPair loadOrCreate() { return test::runTask(KeyManager::instance().loadOrCreateRsaKeyPair()); }

    static RsaKeyPair vectorPair()
    {
        const util::Json &rsa = test::cryptoVectors().at("rsa");
        return {{test::hexField(rsa, "n_hex"), test::hexField(rsa, "e_hex")},
                {test::hexField(rsa, "n_hex"), test::hexField(rsa, "d_hex"), test::hexField(rsa, "p_hex"),
                 test::hexField(rsa, "q_hex")}};
    }
    static QString vectorText(const char *key)
    {
        return QString::fromStdString(test::cryptoVectors().at("rsa").at(key).get<std::string>());
    }
    void storeVectorPair()
    {
        security::writeSecure(keys::kRsaPublicKey, vectorText("spki_base64"));
        security::writeSecure(keys::kRsaPrivateKey, vectorText("private_key_text"));
    }
    void storeSessionKeyState()
    {
        security::SecureStorage::instance().writeMasterKey(QByteArray(32, 'k'));
        security::writeSecureJson(keys::kKeyId, util::Json{{"key_id", "k1"}});
        security::writeSecure(keys::kKeyInfo, "info");
    }
    void expectSessionKeyState(bool present)
    {
        for (const QLatin1String key : {keys::kMasterKey, keys::kKeyId, keys::kKeyInfo})
            EXPECT_EQ(rawSecure(key).has_value(), present) << key.data();
    }
};

// Another implementation checks the generated pair: p * q = n, e * d = 1 modulo
// lcm(p - 1, q - 1), 2048 bits, e = 65537; then it wraps a key to the stored
// public key with OAEP, which the client must unwrap.
struct ReferenceWrap {
    QByteArray plain;
    QByteArray ciphertext;
};

std::optional<ReferenceWrap> wrapWithReference(const QString &spkiBase64, const security::RsaPrivateKey &key)
{
    static const char *script = R"(
import base64, math, os, sys
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding
public = serialization.load_der_public_key(base64.b64decode(sys.argv[1]))
n, d, p, q = (int(x, 16) for x in sys.argv[2:6])
numbers = public.public_numbers()
lam = (p - 1) * (q - 1) // math.gcd(p - 1, q - 1)
assert numbers.n == n == p * q and n.bit_length() == 2048 and numbers.e == 65537
assert (numbers.e * d) % lam == 1
plain = os.urandom(32)
oaep = padding.OAEP(mgf=padding.MGF1(algorithm=hashes.SHA256()), algorithm=hashes.SHA256(), label=None)
print(plain.hex(), base64.b64encode(public.encrypt(plain, oaep)).decode())
)";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(script), spkiBase64, key.modulus.toHex(),
                  key.privateExponent.toHex(), key.prime1.toHex(), key.prime2.toHex()});
    if (!python.waitForFinished(30'000) || python.exitCode() != 0) {
        ADD_FAILURE() << python.readAllStandardError().toStdString();
        return std::nullopt;
    }
    const QList<QByteArray> parts = python.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() != 2)
        return std::nullopt;
    return ReferenceWrap{QByteArray::fromHex(parts[0]), QByteArray::fromBase64(parts[1])};
}

} // namespace

TEST_F(KeyManagerTest, NewPairIsStoredEncryptedAndWorksWithAnotherImplementation)
{
    const RsaKeyPair pair = loadOrCreate();
    const auto publicText = security::readSecure(keys::kRsaPublicKey);
    ASSERT_TRUE(publicText);
    EXPECT_TRUE(publicText->startsWith("MII"));
    EXPECT_TRUE(rawSecure(keys::kRsaPublicKey)->startsWith("ENC:"));
    EXPECT_TRUE(rawSecure(keys::kRsaPrivateKey)->startsWith("ENC:"));
    EXPECT_EQ(security::parseSpkiBase64(*publicText), pair.publicKey);
    EXPECT_EQ(security::decodePrivateKey(*security::readSecure(keys::kRsaPrivateKey)), pair.privateKey);

    if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        GTEST_SKIP() << "no /usr/bin/python3 for the cross-check";
    const auto wrap = wrapWithReference(*publicText, pair.privateKey);
    ASSERT_TRUE(wrap);
    EXPECT_EQ(security::CryptoService::rsaOaepDecrypt(wrap->ciphertext, pair), wrap->plain);
}

TEST_F(KeyManagerTest, PairIsMadeOncePerInstallation)
{
    const RsaKeyPair first = loadOrCreate();
    const auto storedPublic = rawSecure(keys::kRsaPublicKey);
    EXPECT_EQ(loadOrCreate(), first);

    restart();
    EXPECT_EQ(loadOrCreate(), first);
    EXPECT_EQ(rawSecure(keys::kRsaPublicKey), storedPublic); // read, not rewritten
}

TEST_F(KeyManagerTest, StoredPairFromAnotherEncoderIsUsed)
{
    storeVectorPair();
    EXPECT_EQ(loadOrCreate(), vectorPair());
    // The memory copy is used from then on.
    security::deleteSecure(keys::kRsaPublicKey);
    EXPECT_EQ(loadOrCreate(), vectorPair());
}

TEST_F(KeyManagerTest, UnusableStoredPairIsReplaced)
{
    security::RsaPrivateKey otherModulus = vectorPair().privateKey;
    otherModulus.modulus[5] = char(otherModulus.modulus[5] ^ 1);
    struct Case {
        const char *name;
        std::optional<QString> publicText;
        std::optional<QString> privateText;
    };
    const Case cases[] = {
        {"public key damaged", QStringLiteral("MIIBroken"), vectorText("private_key_text")},
        {"private key damaged", vectorText("spki_base64"), QStringLiteral("AAAA")},
        {"halves of different pairs", vectorText("spki_base64"), security::encodePrivateKey(otherModulus)},
        {"only the public key", vectorText("spki_base64"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        security::deleteSecure(keys::kRsaPrivateKey);
        storeSessionKeyState();
        security::writeSecure(keys::kRsaPublicKey, *c.publicText);
        if (c.privateText)
            security::writeSecure(keys::kRsaPrivateKey, *c.privateText);

        const RsaKeyPair pair = loadOrCreate();
        EXPECT_NE(pair.publicKey, vectorPair().publicKey);
        EXPECT_EQ(security::readSecure(keys::kRsaPublicKey), security::encodeSpkiBase64(pair.publicKey));
        EXPECT_EQ(security::readSecure(keys::kRsaPrivateKey), security::encodePrivateKey(pair.privateKey));
        expectSessionKeyState(true); // a damaged pair leaves the session key alone
    }
}

TEST_F(KeyManagerTest, OlderFormatPairTakesTheSessionKeyWithIt)
{
    security::writeSecure(keys::kRsaPublicKey, "-----BEGIN RSA PUBLIC KEY-----");
    security::writeSecure(keys::kRsaPrivateKey, "-----BEGIN RSA PRIVATE KEY-----");
    storeSessionKeyState();
    const RsaKeyPair pair = loadOrCreate();
    expectSessionKeyState(false);
    EXPECT_EQ(security::readSecure(keys::kRsaPublicKey), security::encodeSpkiBase64(pair.publicKey));
}

TEST_F(KeyManagerTest, MigrationClearsOnlyOlderFormatKeys)
{
    struct Case {
        std::optional<QString> publicText;
        QStringList lines;
        bool cleared;
    };
    const Case cases[] = {
        {std::nullopt, {"[Security] No RSA keys found, skipping migration"}, false},
        {vectorText("spki_base64"), {"[Security] RSA keys already in SPKI format, no migration needed"}, false},
        {QStringLiteral("-----BEGIN PUBLIC KEY-----"),
         {"[Security] Found old format RSA keys (starts with ----...), clearing for regeneration",
          "[Security] Old RSA keys cleared, will regenerate on next use"},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines.first().toStdString());
        storeSessionKeyState();
        security::deleteSecure(keys::kRsaPublicKey);
        if (c.publicText)
            security::writeSecure(keys::kRsaPublicKey, *c.publicText);
        security::writeSecure(keys::kRsaPrivateKey, vectorText("private_key_text"));

        test::LogCapture log;
        KeyManager::instance().migrateRsaKeys();
        EXPECT_EQ(log.lines(), c.lines);
        expectSessionKeyState(!c.cleared);
        EXPECT_EQ(rawSecure(keys::kRsaPrivateKey).has_value(), !c.cleared);
        EXPECT_EQ(rawSecure(keys::kRsaPublicKey).has_value(), c.publicText && !c.cleared);
    }
}
