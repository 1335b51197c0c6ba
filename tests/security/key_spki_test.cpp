#include "support/secure_test_env.h"

#include "security/crypto_encoding.h"
#include "security/rsa_key_text.h"
#include "security/spki_der.h"

using namespace solvane;
using security::RsaPublicKey;
using test::hexField;

namespace {

const util::Json &rsaVector() { return test::cryptoVectors().at("rsa"); }

QByteArray base64Field(const char *key)
{
    return *security::base64ToBytes(QString::fromStdString(rsaVector().at(key).get<std::string>()));
}

void expectInvalid(const QByteArray &der, const std::string &message)
{
    try {
        security::parseSpkiDer(der);
        ADD_FAILURE() << "accepted " << der.toHex().toStdString();
    } catch (const std::invalid_argument &error) {
        EXPECT_EQ(error.what(), message) << der.toHex().toStdString();
    }
}

} // namespace

TEST(SpkiDer, BuildsTheSameBytesAsAStandardEncoder)
{
    const RsaPublicKey key{hexField(rsaVector(), "n_hex"), hexField(rsaVector(), "e_hex")};
    const QByteArray der = security::buildSpkiDer(key);
    EXPECT_EQ(der.toHex(), base64Field("spki_base64").toHex());
    // The modulus has its top bit set: a 0x00 goes in front, 257 content bytes.
    EXPECT_TRUE(der.toHex().contains("0282010100"));
    EXPECT_TRUE(security::encodeSpkiBase64(key).startsWith("MII"));
}

TEST(SpkiDer, ReadsStandardEncodingsAndItsOwn)
{
    const RsaPublicKey key{hexField(rsaVector(), "n_hex"), hexField(rsaVector(), "e_hex")};
    EXPECT_EQ(security::parseSpkiDer(base64Field("spki_base64")), key);
    EXPECT_EQ(security::parseSpkiBase64(security::encodeSpkiBase64(key)), key);
    const RsaPublicKey small{QByteArray::fromHex("00c5"), QByteArray::fromHex("03")};
    EXPECT_EQ(security::parseSpkiDer(security::buildSpkiDer(small)), (RsaPublicKey{QByteArray::fromHex("c5"), "\x03"}));
}

TEST(SpkiDer, RejectsOtherStructures)
{
    const QByteArray spki = base64Field("spki_base64");
    expectInvalid(base64Field("pkcs1_base64"), "Invalid SPKI: expected AlgorithmIdentifier");
    expectInvalid({}, "Invalid SPKI: expected SEQUENCE");
    expectInvalid(QByteArray::fromHex("31820122") + spki.mid(4), "Invalid SPKI: expected SEQUENCE");

    struct Case {
        const char *name;
        QByteArray der;
        std::string message;
    };
    QByteArray noBitString = spki;
    noBitString[19] = 0x04;
    QByteArray noInnerSequence = spki;
    noInnerSequence[24] = 0x31;
    QByteArray noModulus = spki;
    noModulus[28] = 0x03;
    const Case cases[] = {
        {"bit string tag", noBitString, "Invalid SPKI: expected BIT STRING"},
        {"inner sequence tag", noInnerSequence, "Invalid SPKI: expected RSAPublicKey SEQUENCE"},
        {"modulus tag", noModulus, "Invalid SPKI: expected modulus INTEGER"},
        {"no exponent", QByteArray::fromHex("300a30000306003003020105"), "Invalid SPKI: expected exponent INTEGER"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectInvalid(c.der, c.message);
    }
}

TEST(SpkiDer, NeverReadsPastTheEnd)
{
    const std::string runsPast = "Invalid SPKI: element runs past the end of the data";
    const QByteArray spki = base64Field("spki_base64");
    // Every cut of a real key fails cleanly (ASan would catch an over-read).
    for (qsizetype length = 1; length < spki.size(); ++length) {
        EXPECT_THROW(security::parseSpkiDer(spki.first(length)), std::invalid_argument) << length;
    }
    const QByteArray cases[] = {
        QByteArray::fromHex("30"),                   // length byte missing
        QByteArray::fromHex("3082"),                 // long length cut short
        QByteArray::fromHex("30ff0000000000000000"), // 127 length bytes
        QByteArray::fromHex("3088ffffffffffffffff"), // length beyond any buffer
        QByteArray::fromHex("3002300a"),             // algorithm identifier longer than the data
        QByteArray::fromHex("30023000") + QByteArray::fromHex("03"), // BIT STRING without length
        QByteArray::fromHex("300230000300"),         // no unused-bits byte
        QByteArray::fromHex("3002300003010030020205"), // modulus longer than the data
    };
    for (const QByteArray &der : cases)
        expectInvalid(der, runsPast);
}

TEST(SpkiDer, OuterLengthsAreNotCheckedAgainstTheContent)
{
    // Outer SEQUENCE and BIT STRING claim fewer bytes than they hold.
    const QByteArray der = QByteArray::fromHex("30013000030100300002010702010b");
    EXPECT_EQ(security::parseSpkiDer(der), (RsaPublicKey{"\x07", "\x0b"}));
}

TEST(DerEncoding, LengthFormsAndIntegers)
{
    struct Case {
        qsizetype contentLength;
        const char *header;
    };
    const Case cases[] = {{0, "0400"}, {127, "047f"}, {128, "048180"}, {255, "0481ff"},
                          {256, "04820100"}, {65535, "0482ffff"}, {65536, "0483010000"}};
    for (const Case &c : cases) {
        const QByteArray tlv = security::derTlv(0x04, QByteArray(c.contentLength, 'x'));
        EXPECT_EQ(tlv.first(tlv.size() - c.contentLength).toHex(), QByteArray(c.header)) << c.contentLength;
    }
    EXPECT_THROW(security::derTlv(0x04, QByteArray(1 << 24, 'x')), std::invalid_argument);

    EXPECT_EQ(security::derInteger(QByteArray::fromHex("")).toHex(), "00");
    EXPECT_EQ(security::derInteger(QByteArray::fromHex("0000")).toHex(), "00");
    EXPECT_EQ(security::derInteger(QByteArray::fromHex("7f")).toHex(), "7f");
    EXPECT_EQ(security::derInteger(QByteArray::fromHex("80")).toHex(), "0080");
    EXPECT_EQ(security::derInteger(QByteArray::fromHex("000080")).toHex(), "0080");
    EXPECT_EQ(security::derInteger(QByteArray::fromHex("010001")).toHex(), "010001");
}

TEST(PrivateKeyText, ReadsTheReferenceFormAndRoundTrips)
{
    const util::Json &rsa = rsaVector();
    const security::RsaPrivateKey expected{hexField(rsa, "n_hex"), hexField(rsa, "d_hex"), hexField(rsa, "p_hex"),
                                          hexField(rsa, "q_hex")};
    const QString reference = QString::fromStdString(rsa.at("private_key_text"));
    EXPECT_EQ(security::decodePrivateKey(reference), expected);
    EXPECT_EQ(security::encodePrivateKey(expected), reference);

    // Leading zero bytes are not written; zero is one 0x00 byte.
    const security::RsaPrivateKey odd{QByteArray::fromHex("000102"), QByteArray(1, 0), "\x05", "\x07"};
    EXPECT_EQ(security::decodePrivateKey(security::encodePrivateKey(odd)),
              (security::RsaPrivateKey{QByteArray::fromHex("0102"), QByteArray(1, 0), "\x05", "\x07"}));
}

TEST(PrivateKeyText, RejectsDamagedText)
{
    const QByteArray fields = QByteArray::fromHex("00000001050000000107000000010b000000010d");
    EXPECT_NO_THROW(security::decodePrivateKey(security::bytesToBase64(fields)));
    const QByteArray cases[] = {
        fields.chopped(1),                                           // last number cut short
        fields.first(15),                                            // fourth length missing
        QByteArray::fromHex("ffffffff05"),                           // length beyond the data
        QByteArray::fromHex("00000000000000010700000001090000000103"), // empty number
    };
    for (const QByteArray &bytes : cases)
        EXPECT_THROW(security::decodePrivateKey(security::bytesToBase64(bytes)), std::invalid_argument)
            << bytes.toHex().toStdString();
    EXPECT_THROW(security::decodePrivateKey(QStringLiteral("not base64!")), std::invalid_argument);
    EXPECT_THROW(security::parseSpkiBase64(QStringLiteral("MII*")), std::invalid_argument);
}
