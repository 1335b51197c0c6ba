/*
 * Offers hashing, message authentication, key derivation, random bytes, single-block AES, CRC-32
 * and hex text as free functions over std::string, used here as a byte container. Apart from the
 * hex text and the checksum number, results are raw bytes that may contain zeros, so strings are
 * built with an explicit length and must not be treated as C strings. A failing OpenSSL call
 * becomes a std::runtime_error. The functions share no mutable state.
 */
#include "digest.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace vexcore {
namespace {

const unsigned char *bytes(const std::string &text) { return reinterpret_cast<const unsigned char *>(text.data()); }

std::string digest(const EVP_MD *algorithm, const std::string &data)
{
    // The buffer fits the largest digest OpenSSL has, and size receives the real length: 16 bytes
    // for MD5, 28 for SHA-224, 32 for SHA-256.
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), out, &size, algorithm, nullptr) != 1)
        throw std::runtime_error("digest failed");
    return std::string(reinterpret_cast<const char *>(out), size);
}

} // namespace

std::string md5(const std::string &data) { return digest(EVP_md5(), data); }
std::string sha224(const std::string &data) { return digest(EVP_sha224(), data); }
std::string sha256(const std::string &data) { return digest(EVP_sha256(), data); }

std::string hmacSha256(const std::string &key, const std::string &data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), bytes(data), data.size(), out, &size))
        throw std::runtime_error("hmac failed");
    return std::string(reinterpret_cast<const char *>(out), size);
}

std::string hkdfSha1(const std::string &key, const std::string &salt, const std::string &info, std::size_t size)
{
    EVP_KDF *kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    EVP_KDF_CTX *context = kdf ? EVP_KDF_CTX_new(kdf) : nullptr;
    // The context keeps its own reference to the algorithm, so this one can be dropped at once.
    // Freeing null is allowed, which covers a failed fetch.
    EVP_KDF_free(kdf);
    if (!context)
        throw std::runtime_error("hkdf unavailable");
    // The parameter builder wants a non-const pointer, hence a local array instead of a literal.
    // The length 0 passed with it makes OpenSSL measure the text itself.
    char digestName[] = "SHA1";
    // The entries only point at the arguments, which must stay alive until the derivation is done.
    // The end entry is required, as it tells OpenSSL where to stop reading.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digestName, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char *>(key.data()), key.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char *>(salt.data()), salt.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char *>(info.data()), info.size()),
        OSSL_PARAM_construct_end(),
    };
    std::string out(size, '\0');
    const int ok = EVP_KDF_derive(context, reinterpret_cast<unsigned char *>(out.data()), size, params);
    // Freed before the result is checked, so the throw below leaks nothing.
    EVP_KDF_CTX_free(context);
    if (ok != 1)
        throw std::runtime_error("hkdf failed");
    return out;
}

std::string hexText(const std::string &data)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(data.size() * 2);
    // The byte must be unsigned: as a negative char, 0xAB would shift to a negative index. Here it
    // gives 10 and 11, written as "ab".
    for (const unsigned char byte : data) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

std::string randomBytes(std::size_t size)
{
    std::string out(size, '\0');
    // Without this check a failure could hand out the zero-filled string as if it were random.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), static_cast<int>(size)) != 1)
        throw std::runtime_error("no random bytes");
    return out;
}

// Encrypts one block with plain AES, without chaining. Key and block must each hold 16 bytes,
// because OpenSSL reads that many without being told the lengths of the strings.
std::string aes128EncryptBlock(const std::string &key, const std::string &block)
{
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    std::string out(32, '\0');
    int written = 0;
    // The chain stops at the first failing step, including a context that could not be allocated.
    // No final call is needed, since a full block comes out of the update at once.
    const bool ok = context && EVP_EncryptInit_ex(context, EVP_aes_128_ecb(), nullptr, bytes(key), nullptr) == 1
        && EVP_CIPHER_CTX_set_padding(context, 0) == 1
        && EVP_EncryptUpdate(context, reinterpret_cast<unsigned char *>(out.data()), &written, bytes(block), 16) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!ok)
        throw std::runtime_error("block cipher failed");
    out.resize(16);
    return out;
}

std::uint32_t crc32(const std::string &data)
{
    // Built once, on the first call, and only read afterwards. Each entry is the effect of eight
    // single-bit steps on one byte value: 128 shifts down to 1 in seven steps, and the eighth
    // yields 0xEDB88320.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t value = i;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1) ? 0xEDB88320u ^ (value >> 1) : value >> 1;
            entries[i] = value;
        }
        return entries;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    // The low byte of the running value selects the entry, handling eight bits per lookup. For
    // empty input the loop does not run and the two inversions cancel, giving 0.
    for (const unsigned char byte : data)
        crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

} // namespace vexcore
