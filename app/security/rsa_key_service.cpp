/*
 * Generates an RSA key pair with OpenSSL and copies its numbers out as plain bytes, so the result
 * depends on no OpenSSL object. A failure at any step throws CryptoError.
 */
#include "security/rsa_key_service.h"

#include "security/crypto_service.h"
#include "security/openssl_handles.h"

#include <openssl/core_names.h>
#include <openssl/rsa.h>

namespace solvane::security {
namespace {

QByteArray numberParam(const EVP_PKEY *key, const char *name)
{
    // Starting from null makes OpenSSL allocate the number; the handle below then owns it and
    // wipes it when freed.
    BIGNUM *raw = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &raw) != 1)
        throw CryptoError(ossl::lastError("RSA key generation failed"));
    const ossl::Bignum number(raw);
    return ossl::bignumToBytes(number.get());
}

} // namespace

RsaKeyPair RsaKeyService::generateRsaKeyPair()
{
    // OpenSSL draws from its DRBG, seeded by the operating system, and tests
    // primes well beyond a 2^-64 error bound.
    const ossl::PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    const ossl::Bignum exponent(BN_new());
    EVP_PKEY *raw = nullptr;
    // Key generation must be initialised before size and exponent are set, as they apply to that
    // operation. The set1 call copies the exponent, so the local handle still frees its own.
    if (!ctx || !exponent || BN_set_word(exponent.get(), kPublicExponent) != 1 || EVP_PKEY_keygen_init(ctx.get()) != 1
        || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), kModulusBits) != 1
        || EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), exponent.get()) != 1
        || EVP_PKEY_keygen(ctx.get(), &raw) != 1)
        throw CryptoError(ossl::lastError("RSA key generation failed"));
    const ossl::Pkey key(raw);

    RsaKeyPair pair;
    pair.publicKey.modulus = numberParam(key.get(), OSSL_PKEY_PARAM_RSA_N);
    pair.publicKey.exponent = numberParam(key.get(), OSSL_PKEY_PARAM_RSA_E);
    // Both halves carry the same modulus, which KeyManager later compares to recognise halves of
    // different pairs.
    pair.privateKey.modulus = pair.publicKey.modulus;
    pair.privateKey.privateExponent = numberParam(key.get(), OSSL_PKEY_PARAM_RSA_D);
    pair.privateKey.prime1 = numberParam(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR1);
    pair.privateKey.prime2 = numberParam(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR2);
    return pair;
}

} // namespace solvane::security
