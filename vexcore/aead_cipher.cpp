/*
 * Encrypts and authenticates chunks through one OpenSSL cipher context per key. The constructor
 * fixes algorithm, key and direction; seal and open then supply just a nonce for each chunk, so
 * the key setup is not repeated. Both rely on the same layout, ciphertext followed directly by the
 * tag. The counter at the end produces nonces that differ from one call to the next.
 */
#include "aead_cipher.h"

#include <openssl/evp.h>

#include <cstring>
#include <stdexcept>

namespace vexcore {
namespace {

const EVP_CIPHER *cipherOf(AeadCipher::Algorithm algorithm)
{
    switch (algorithm) {
    case AeadCipher::Algorithm::Aes128Gcm:
        return EVP_aes_128_gcm();
    case AeadCipher::Algorithm::Aes256Gcm:
        return EVP_aes_256_gcm();
    case AeadCipher::Algorithm::Chacha20Poly1305:
        return EVP_chacha20_poly1305();
    }
    return nullptr;
}

int asInt(std::size_t size) { return static_cast<int>(size); }

} // namespace

AeadCipher::AeadCipher(Algorithm algorithm, const std::uint8_t *key, bool encrypt)
    : m_context(EVP_CIPHER_CTX_new())
{
    // The nonce stays null because each chunk brings its own. The context is freed before the
    // throw, since a destructor does not run for an object whose constructor threw.
    if (!m_context || EVP_CipherInit_ex(m_context, cipherOf(algorithm), nullptr, key, nullptr, encrypt ? 1 : 0) != 1) {
        EVP_CIPHER_CTX_free(m_context);
        throw std::runtime_error("cipher unavailable");
    }
}

AeadCipher::~AeadCipher() { EVP_CIPHER_CTX_free(m_context); }

void AeadCipher::seal(const std::uint8_t *nonce, const std::uint8_t *in, std::size_t size, std::uint8_t *out,
                      const std::uint8_t *aad, std::size_t aadSize)
{
    int written = 0;
    EVP_EncryptInit_ex(m_context, nullptr, nullptr, nullptr, nonce);
    // A null output pointer makes OpenSSL take the bytes as associated data, which has to go in
    // before the payload.
    if (aad && aadSize)
        EVP_EncryptUpdate(m_context, nullptr, &written, aad, asInt(aadSize));
    if (size)
        EVP_EncryptUpdate(m_context, out, &written, in, asInt(size));
    // These ciphers leave no buffered bytes, so this writes nothing to out, but it completes the
    // tag, which can be read only afterwards.
    EVP_EncryptFinal_ex(m_context, out + size, &written);
    EVP_CIPHER_CTX_ctrl(m_context, EVP_CTRL_AEAD_GET_TAG, kTagSize, out + size);
}

bool AeadCipher::open(const std::uint8_t *nonce, const std::uint8_t *in, std::size_t size, std::uint8_t *out,
                      const std::uint8_t *aad, std::size_t aadSize)
{
    int written = 0;
    EVP_DecryptInit_ex(m_context, nullptr, nullptr, nullptr, nonce);
    if (aad && aadSize)
        EVP_DecryptUpdate(m_context, nullptr, &written, aad, asInt(aadSize));
    if (size)
        EVP_DecryptUpdate(m_context, out, &written, in, asInt(size));
    std::uint8_t tag[kTagSize];
    std::memcpy(tag, in + size, kTagSize);
    // The expected tag must be set before the final call, which does the comparison. By then out
    // already holds the decrypted bytes, so a caller must discard them when the answer is false.
    EVP_CIPHER_CTX_ctrl(m_context, EVP_CTRL_AEAD_SET_TAG, kTagSize, tag);
    return EVP_DecryptFinal_ex(m_context, out + size, &written) == 1;
}

const std::uint8_t *CountingNonce::next()
{
    // The copy lets the counter advance while the caller still reads the old value; the pointer's
    // contents change on the following call.
    std::memcpy(m_handedOut, m_current, sizeof m_current);
    // The carry moves to the next byte only when one wraps to zero: FF 00 becomes 00 01, while 01
    // 00 becomes 02 00.
    for (std::uint8_t &byte : m_current) {
        if (++byte != 0)
            break;
    }
    return m_handedOut;
}

} // namespace vexcore
