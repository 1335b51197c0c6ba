/*
 * Encrypts and decrypts messages with AES-256-GCM under a key held by the object, and offers
 * stateless hashing, HMAC, random bytes and RSA-OAEP unwrapping on top of OpenSSL. The text
 * variants convert to or from UTF-8 around the byte variants, which demand a key first, so
 * setMasterKey has to succeed before either direction is used. gcmContext prepares the cipher for
 * both directions; rsaPrivateKey rebuilds a full OpenSSL key for oaepDecrypt. The fetched cipher
 * and the HMAC template are built on first use and shared by the whole process.
 */
#include "security/crypto_service.h"

#include "platform/clock.h"
#include "security/crypto_encoding.h"
#include "security/openssl_handles.h"
#include "util/logger.h"

#include <openssl/core_names.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

namespace solvane::security {
namespace {

unsigned char *bytesOf(QByteArray &bytes) { return reinterpret_cast<unsigned char *>(bytes.data()); }
const unsigned char *bytesOf(const QByteArray &bytes)
{
    return reinterpret_cast<const unsigned char *>(bytes.constData());
}

// lastError also empties the thread's error queue, so the next failure cannot report this one's
// text.
[[noreturn]] void failCrypto(const char *fallback) { throw CryptoError(ossl::lastError(fallback)); }

// OpenSSL looks an algorithm up again on every use of its built-in tables;
// fetched once, it is found at once. Fetched objects may be shared by threads.
const EVP_CIPHER *aes256Gcm()
{
    // Runs once per process, even when first calls overlap. If the fetch fails, the null handle
    // stays and the built-in cipher is used from then on.
    static const ossl::Cipher cipher(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr));
    return cipher ? cipher.get() : EVP_aes_256_gcm();
}

// A context with the digest set, copied for each message, since setting the
// digest by name looks it up again.
const EVP_MAC_CTX *hmacSha256Template()
{
    static const ossl::MacCtx prototype = [] {
        const ossl::Mac mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
        ossl::MacCtx ctx(mac ? EVP_MAC_CTX_new(mac.get()) : nullptr);
        char digest[] = "SHA256";
        // A length of 0 makes OpenSSL measure the text itself, so the array must stay
        // null-terminated.
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                     OSSL_PARAM_construct_end()};
        // A context without its digest is dropped. The null result is kept for the process, and
        // hmacSha256 then fails instead of computing with a half-prepared context.
        if (ctx && EVP_MAC_CTX_set_params(ctx.get(), params) != 1)
            ctx.reset();
        return ctx;
    }();
    return prototype.get();
}

// The set-up takes two steps because the nonce length can be set only once the cipher is chosen,
// and must be set before the nonce is read. The first init therefore passes the cipher and
// direction alone; the second adds key and nonce, with -1 leaving the direction as it was.
ossl::CipherCtx gcmContext(bool encrypt, const QByteArray &key, const QByteArray &nonce)
{
    ossl::CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), aes256Gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) != 1
        || EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, bytesOf(key), bytesOf(nonce), -1) != 1)
        failCrypto("AES-GCM set-up failed");
    return ctx;
}

// The CRT values OpenSSL wants are derived here: the stored key keeps only n, d, p, q.
ossl::Pkey rsaPrivateKey(const RsaKeyPair &keys)
{
    const auto n = ossl::bignumFromBytes(keys.privateKey.modulus);
    const auto e = ossl::bignumFromBytes(keys.publicKey.exponent);
    const auto d = ossl::bignumFromBytes(keys.privateKey.privateExponent);
    const auto p = ossl::bignumFromBytes(keys.privateKey.prime1);
    const auto q = ossl::bignumFromBytes(keys.privateKey.prime2);
    // dp = d mod (p-1), dq = d mod (q-1) and qInv is the inverse of q modulo p. With p = 61, q =
    // 53 and d = 2753: dp = 2753 mod 60 = 53, dq = 2753 mod 52 = 49, and qInv = 38, since 53 * 38
    // = 2014 = 33 * 61 + 1.
    const ossl::Bignum dp(BN_new()), dq(BN_new()), qInv(BN_new()), pMinus1(BN_new()), qMinus1(BN_new());
    const ossl::BnCtx bnCtx(BN_CTX_new());
    // The null checks lead the chain, so no BN call receives a missing number. The inverse does
    // not exist when p and q share a factor, so such a key is refused here.
    if (!n || !e || !d || !p || !q || !dp || !dq || !qInv || !pMinus1 || !qMinus1 || !bnCtx
        || !BN_sub(pMinus1.get(), p.get(), BN_value_one()) || !BN_sub(qMinus1.get(), q.get(), BN_value_one())
        || !BN_mod(dp.get(), d.get(), pMinus1.get(), bnCtx.get())
        || !BN_mod(dq.get(), d.get(), qMinus1.get(), bnCtx.get())
        || !BN_mod_inverse(qInv.get(), q.get(), p.get(), bnCtx.get()))
        failCrypto("invalid RSA private key");

    // The builder keeps pointers to the numbers until OSSL_PARAM_BLD_to_param copies them, so they
    // must all outlive that call.
    const ossl::ParamBuilder builder(OSSL_PARAM_BLD_new());
    if (!builder || !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get())
        || !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get())
        || !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_D, d.get())
        || !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, p.get())
        || !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, q.get())
        || !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, dp.get())
        || !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, dq.get())
        || !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, qInv.get()))
        failCrypto("invalid RSA private key");
    const ossl::Params params(OSSL_PARAM_BLD_to_param(builder.get()));
    const ossl::PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY *raw = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1
        || EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_KEYPAIR, params.get()) != 1)
        failCrypto("invalid RSA private key");
    return ossl::Pkey(raw);
}

QByteArray oaepDecrypt(const QByteArray &ciphertext, const RsaKeyPair &keys)
{
    const ossl::Pkey key = rsaPrivateKey(keys);
    const ossl::PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    // Both hashes are named because OpenSSL's OAEP default is SHA-1; data wrapped with other
    // hashes fails to unpad.
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1
        || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1
        || EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256()) != 1
        || EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256()) != 1)
        failCrypto("RSA-OAEP set-up failed");
    // The first call, without an output buffer, yields an upper bound; the second sets the true
    // length. A 2048-bit key asks for 256 bytes, and a 32-byte message then leaves length at 32,
    // hence the truncation.
    size_t length = 0;
    if (EVP_PKEY_decrypt(ctx.get(), nullptr, &length, bytesOf(ciphertext), size_t(ciphertext.size())) != 1)
        failCrypto("RSA-OAEP decryption failed");
    QByteArray plain(qsizetype(length), '\0');
    if (EVP_PKEY_decrypt(ctx.get(), bytesOf(plain), &length, bytesOf(ciphertext), size_t(ciphertext.size())) != 1)
        failCrypto("RSA-OAEP decryption failed");
    plain.truncate(qsizetype(length));
    return plain;
}

} // namespace

util::Json EncryptedPayload::toJson() const
{
    return util::Json{{"encrypted_data", util::toStd(bytesToBase64(ciphertext))},
                      {"iv", util::toStd(bytesToBase64(iv))},
                      {"tag", util::toStd(bytesToBase64(tag))},
                      {"timestamp", timestamp}};
}

void CryptoService::setMasterKey(const QByteArray &key)
{
    // gcmContext hands the key to OpenSSL without a length, so this check keeps a short key from
    // being read past its end.
    if (key.size() != kKeyBytes)
        throw std::invalid_argument("Master key must be 32 bytes");
    m_masterKey = key;
}

void CryptoService::requireCryptoReady() const
{
    if (!m_masterKey)
        throw CryptoStateError("CryptoService not initialized. Call initialize() first.");
}

EncryptedPayload CryptoService::encryptText(const QString &text) const { return encryptBytes(text.toUtf8()); }

EncryptedPayload CryptoService::encryptBytes(const QByteArray &plain) const
{
    requireCryptoReady();
    EncryptedPayload payload;
    // GCM loses both secrecy and authentication when a nonce repeats under one key, so it is drawn
    // anew for each message.
    payload.iv = randomBytes(kNonceBytes);
    const ossl::CipherCtx ctx = gcmContext(true, *m_masterKey, payload.iv);
    payload.ciphertext = QByteArray(plain.size(), '\0');
    int written = 0;
    // Empty input skips the update and leaves written at 0; the final step still yields a 16-byte
    // tag over nothing.
    if (!plain.isEmpty()
        && EVP_EncryptUpdate(ctx.get(), bytesOf(payload.ciphertext), &written, bytesOf(plain), int(plain.size())) != 1)
        failCrypto("AES-GCM encryption failed");
    int tail = 0;
    payload.tag = QByteArray(kTagBytes, '\0');
    // The tag can be read only after the final step. GCM works as a stream, so that step adds no
    // bytes and the buffer needs no room for padding.
    if (EVP_EncryptFinal_ex(ctx.get(), bytesOf(payload.ciphertext) + written, &tail) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, payload.tag.data()) != 1)
        failCrypto("AES-GCM encryption failed");
    // Milliseconds are cut to whole seconds: 1999 becomes 1. decryptBytes does not read this
    // value.
    payload.timestamp = platform::Clock::instance().nowMs() / 1000;
    return payload;
}

QByteArray CryptoService::decryptBytes(const EncryptedPayload &payload) const
{
    requireCryptoReady();
    // The tag length matters because OpenSSL is told to read kTagBytes from it. The nonce may have
    // another length than 12, as gcmContext takes the length from its size.
    if (payload.iv.isEmpty() || payload.tag.size() != kTagBytes)
        throw CryptoError("AES-GCM: invalid nonce or tag length");
    const ossl::CipherCtx ctx = gcmContext(false, *m_masterKey, payload.iv);
    // Until the final step succeeds, this holds unverified bytes; a throw discards them, so
    // callers receive authenticated data.
    QByteArray plain(payload.ciphertext.size(), Qt::Uninitialized);
    int written = 0;
    if (!payload.ciphertext.isEmpty()
        && EVP_DecryptUpdate(ctx.get(), bytesOf(plain), &written, bytesOf(payload.ciphertext),
                             int(payload.ciphertext.size())) != 1)
        failCrypto("AES-GCM decryption failed");
    // The control call wants a writable pointer, hence the copy. The tag must be in place before
    // the final step, which compares it.
    QByteArray tag = payload.tag;
    int tail = 0;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1
        || EVP_DecryptFinal_ex(ctx.get(), bytesOf(plain) + written, &tail) != 1) {
        // Called to empty the error queue; its text is not used, as the fixed message below names
        // the cause.
        ossl::lastError("");
        throw CryptoError("AES-GCM authentication failed");
    }
    return plain;
}

QString CryptoService::decryptToText(const EncryptedPayload &payload) const
{
    auto text = strictUtf8(decryptBytes(payload));
    if (!text)
        throw CryptoError("Decrypted data is not valid UTF-8");
    return *text;
}

QByteArray CryptoService::randomKey32() { return randomBytes(kKeyBytes); }

QByteArray CryptoService::randomBytes(int count)
{
    QByteArray bytes(count, '\0');
    if (count > 0 && RAND_bytes(bytesOf(bytes), count) != 1)
        failCrypto("secure random source failed");
    return bytes;
}

QByteArray CryptoService::sha256Digest(const QByteArray &data)
{
    // kKeyBytes doubles as the digest size, since SHA-256 also yields 32 bytes.
    QByteArray digest(kKeyBytes, '\0');
    unsigned int length = 0;
    if (EVP_Digest(data.constData(), size_t(data.size()), bytesOf(digest), &length, EVP_sha256(), nullptr) != 1)
        failCrypto("SHA-256 failed");
    return digest;
}

QByteArray CryptoService::hmacSha256(const QByteArray &message, const QByteArray &key)
{
    return hmacSha256({std::string_view(message.constData(), size_t(message.size()))}, key);
}

QByteArray CryptoService::hmacSha256(std::initializer_list<std::string_view> parts, const QByteArray &key)
{
    // An empty key still needs a valid pointer.
    static const unsigned char noKey = 0;
    // Each call works on its own copy, so overlapping calls do not disturb one another and the
    // template stays unkeyed.
    const EVP_MAC_CTX *prototype = hmacSha256Template();
    const ossl::MacCtx ctx(prototype ? EVP_MAC_CTX_dup(prototype) : nullptr);
    if (!ctx || EVP_MAC_init(ctx.get(), key.isEmpty() ? &noKey : bytesOf(key), size_t(key.size()), nullptr) != 1)
        failCrypto("HMAC-SHA-256 failed");
    // Nothing separates the parts: {"ab", "c"} and {"a", "bc"} give the same result. A caller to
    // whom the boundaries matter must put them into the data.
    for (const std::string_view part : parts) {
        if (EVP_MAC_update(ctx.get(), reinterpret_cast<const unsigned char *>(part.data()), part.size()) != 1)
            failCrypto("HMAC-SHA-256 failed");
    }
    QByteArray mac(kKeyBytes, Qt::Uninitialized);
    size_t length = 0;
    if (EVP_MAC_final(ctx.get(), bytesOf(mac), &length, size_t(mac.size())) != 1 || length != size_t(kKeyBytes))
        failCrypto("HMAC-SHA-256 failed");
    return mac;
}

QByteArray CryptoService::rsaOaepDecrypt(const QByteArray &ciphertext, const RsaKeyPair &keys)
{
    try {
        // The bare throw below passes on the same exception, so the caller sees the type and text
        // that were logged.
        return oaepDecrypt(ciphertext, keys);
    } catch (const CryptoError &error) {
        util::logLine(QStringLiteral("CryptoService"),
                      QStringLiteral("RSA-OAEP SHA256 decryption failed: ") + QString::fromUtf8(error.what()));
        throw;
    }
}

} // namespace solvane::security
