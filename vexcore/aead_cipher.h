#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct evp_cipher_ctx_st;

namespace vexcore {

// One AEAD key (AES-GCM or ChaCha20-Poly1305) with a 12-byte nonce and a
// 16-byte tag, kept initialised so each chunk only sets its nonce.
class AeadCipher {
public:
    enum class Algorithm { Aes128Gcm, Aes256Gcm, Chacha20Poly1305 };
    static constexpr std::size_t kTagSize = 16;
    static constexpr std::size_t kNonceSize = 12;

    AeadCipher(Algorithm algorithm, const std::uint8_t *key, bool encrypt);
    ~AeadCipher();
    AeadCipher(const AeadCipher &) = delete;
    AeadCipher &operator=(const AeadCipher &) = delete;

    static std::size_t keySize(Algorithm algorithm) { return algorithm == Algorithm::Aes128Gcm ? 16 : 32; }

    // out receives size + kTagSize bytes.
    void seal(const std::uint8_t *nonce, const std::uint8_t *in, std::size_t size, std::uint8_t *out,
              const std::uint8_t *aad = nullptr, std::size_t aadSize = 0);
    // in holds size + kTagSize bytes; out receives size. False when the tag does not match.
    bool open(const std::uint8_t *nonce, const std::uint8_t *in, std::size_t size, std::uint8_t *out,
              const std::uint8_t *aad = nullptr, std::size_t aadSize = 0);

private:
    evp_cipher_ctx_st *m_context;
};

// A little-endian counter nonce, incremented after every use.
class CountingNonce {
public:
    const std::uint8_t *next();

private:
    std::uint8_t m_current[AeadCipher::kNonceSize] = {};
    std::uint8_t m_handedOut[AeadCipher::kNonceSize] = {};
};

} // namespace vexcore
