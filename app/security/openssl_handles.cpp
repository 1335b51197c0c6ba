/*
 * Converts between big-endian bytes and OpenSSL numbers, and turns the thread's error queue into
 * one message.
 */
#include "security/openssl_handles.h"

#include "security/crypto_encoding.h"

#include <openssl/err.h>

namespace solvane::security::ossl {

std::string lastError(const char *fallback)
{
    const unsigned long code = ERR_peek_last_error();
    std::string text = fallback;
    if (code != 0) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text = buffer;
    }
    // Older entries go too, so they cannot be blamed on a later call.
    ERR_clear_error();
    return text;
}

Bignum bignumFromBytes(const QByteArray &bigEndian)
{
    return Bignum(BN_bin2bn(reinterpret_cast<const unsigned char *>(bigEndian.constData()),
                            int(bigEndian.size()), nullptr));
}

QByteArray bignumToBytes(const BIGNUM *number)
{
    // Zero has a byte count of 0, so minimalMagnitude turns the empty array into one 0x00 byte;
    // 65537 gives 01 00 01.
    QByteArray bytes(BN_num_bytes(number), '\0');
    BN_bn2bin(number, reinterpret_cast<unsigned char *>(bytes.data()));
    return minimalMagnitude(bytes);
}

} // namespace solvane::security::ossl
