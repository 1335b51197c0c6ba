// A Shadowsocks node's answer as the core reads it: the salt, then chunks of
// a sealed length and a sealed payload. The input either is the node's bytes
// as they stand, or describes chunks that the harness seals with the right
// key (lengths over the limit or unlike the payload, altered bytes, a cut
// chunk), so that the checks past the tags are reached. Whatever comes, the
// stream hands on only payloads the node sealed, in order, and all of them
// when nothing was out of order.
#include "digest.h"
#include "scripted_node.h"
#include "shadowsocks_stream.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

using namespace vexcore;

constexpr const char *kShadowsocksFuzzPassword = "secret";

struct CipherChoice {
    ShadowsocksCipher cipher;
    AeadCipher::Algorithm algorithm;
};

constexpr CipherChoice kShadowsocksFuzzCiphers[] = {
    {ShadowsocksCipher::Aes128Gcm, AeadCipher::Algorithm::Aes128Gcm},
    {ShadowsocksCipher::Aes256Gcm, AeadCipher::Algorithm::Aes256Gcm},
    {ShadowsocksCipher::Chacha20Poly1305, AeadCipher::Algorithm::Chacha20Poly1305},
};

std::string sealed(AeadCipher &cipher, CountingNonce &nonce, const std::string &plain)
{
    std::string out(plain.size() + AeadCipher::kTagSize, '\0');
    cipher.seal(nonce.next(), reinterpret_cast<const std::uint8_t *>(plain.data()), plain.size(),
                reinterpret_cast<std::uint8_t *>(out.data()));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const CipherChoice choice = input.PickValueInArray(kShadowsocksFuzzCiphers);
    const std::size_t readSize = input.ConsumeIntegralInRange<std::size_t>(1, 1 << 17);
    const std::size_t pieceSize = input.ConsumeIntegralInRange<std::size_t>(1, 1 << 16);
    const bool raw = input.ConsumeBool();

    std::string node;
    std::string payloads; // every payload sealed, in order
    bool inOrder = true;  // nothing was off: every payload must arrive
    if (raw) {
        node = input.ConsumeRemainingBytesAsString();
        inOrder = false;
    } else {
        const std::size_t keySize = AeadCipher::keySize(choice.algorithm);
        const std::string salt = input.ConsumeBytesAsString(keySize);
        node = salt;
        inOrder = salt.size() == keySize;
        const std::string subkey = hkdfSha1(passwordKey(kShadowsocksFuzzPassword, keySize), salt, "ss-subkey", keySize);
        AeadCipher sealer(choice.algorithm, reinterpret_cast<const std::uint8_t *>(subkey.data()), true);
        CountingNonce nonce;
        while (input.remaining_bytes() > 0) {
            const auto shape = input.ConsumeIntegral<std::uint8_t>();
            const std::string payload =
                input.ConsumeBytesAsString(input.ConsumeIntegralInRange<std::size_t>(0, ShadowsocksStream::kMaxPayload + 2));
            const std::uint16_t length =
                (shape & 1) ? input.ConsumeIntegral<std::uint16_t>() : static_cast<std::uint16_t>(payload.size());
            const std::string lengthBytes = {static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)};
            std::string chunk = sealed(sealer, nonce, lengthBytes) + sealed(sealer, nonce, payload);
            if (shape & 2)
                chunk[input.ConsumeIntegralInRange<std::size_t>(0, chunk.size() - 1)] ^= 0x01;
            if (shape & 4)
                chunk.resize(input.ConsumeIntegralInRange<std::size_t>(0, chunk.size() - 1));
            inOrder = inOrder && (shape & 6) == 0 && length == payload.size() && payload.size() <= ShadowsocksStream::kMaxPayload;
            payloads += payload;
            node += chunk;
            if (shape & 4)
                break;
        }
    }

    asio::io_context &io = fuzz::fuzzIo();
    auto scripted = std::make_shared<fuzz::ScriptedNode>(io, node, pieceSize);
    auto stream = std::make_shared<ShadowsocksStream>(scripted, choice.cipher, kShadowsocksFuzzPassword);
    const std::string decoded = fuzz::readUntilEnd(io, *stream, readSize);
    if (!raw && payloads.compare(0, decoded.size(), decoded) != 0)
        std::abort();
    if (inOrder && decoded != payloads)
        std::abort();
    if (decoded.size() > node.size())
        std::abort();
    return 0;
}
