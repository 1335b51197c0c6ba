// Feeds arbitrary bytes to the public-key DER reader and the private-key field
// reader. Neither may read outside the data; what the DER reader accepts must
// read back the same after being written again.

#include "security/rsa_key_text.h"
#include "security/spki_der.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

using namespace solvane::security;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // No copy: the sanitizer then sees any read past the fuzzer's exact buffer.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const RsaPublicKey key = parseSpkiDer(bytes);
        if (!(parseSpkiDer(buildSpkiDer(key)) == key))
            __builtin_trap();
    } catch (const std::invalid_argument &) {
    }
    try {
        const RsaPrivateKey key = decodePrivateKey(QString::fromLatin1(bytes.toBase64()));
        if (!(decodePrivateKey(encodePrivateKey(key)) == key))
            __builtin_trap();
    } catch (const std::invalid_argument &) {
    }
    return 0;
}
