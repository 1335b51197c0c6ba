// A VMess node's answer as the core reads it: the sealed answer header, then
// chunks of a plain length and a sealed payload, an empty one at the end.
// The harness reads the request the stream sent as the node would, takes
// its keys, and seals the answer the input describes: a wrong check byte,
// altered or cut bytes, lengths unlike the payload. Or the input is the
// node's bytes as they stand. Whatever comes, the stream hands on only
// payloads the node sealed, in order, and all of them when nothing was off.
#include "digest.h"
#include "scripted_node.h"
#include "vmess_stream.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

using namespace vexcore;

// The stream under test and readRequest must use the same id; if they differed, the request would
// not open and every input would abort.
const std::array<std::uint8_t, 16> kVmessFuzzId = {0xb8, 0x31, 0x38, 0x1d, 0x63, 0x24, 0x4d, 0x53,
                                                   0xad, 0x4f, 0x8c, 0xda, 0x48, 0xb3, 0x08, 0x11};
constexpr std::size_t kVmessFuzzTag = AeadCipher::kTagSize;

const std::uint8_t *bytesOf(const std::string &text) { return reinterpret_cast<const std::uint8_t *>(text.data()); }

// The result is the plaintext's size plus one tag, so sealing an empty text still gives a tag's
// worth of bytes. Key and nonce go down as bare pointers, so the caller must pass 16 bytes of key
// and kNonceSize bytes of nonce.
std::string aesSeal(const std::string &key, const std::string &nonce, const std::string &plain,
                    const std::string &aad = {})
{
    AeadCipher cipher(AeadCipher::Algorithm::Aes128Gcm, bytesOf(key), true);
    std::string out(plain.size() + kVmessFuzzTag, '\0');
    cipher.seal(bytesOf(nonce), bytesOf(plain), plain.size(), reinterpret_cast<std::uint8_t *>(out.data()),
                aad.empty() ? nullptr : bytesOf(aad), aad.size());
    return out;
}

bool aesOpen(const std::string &key, const std::string &nonce, const std::string &sealed, const std::string &aad,
             std::string &plain)
{
    // Without this check the subtraction below would wrap round for input shorter than a tag.
    if (sealed.size() < kVmessFuzzTag)
        return false;
    AeadCipher cipher(AeadCipher::Algorithm::Aes128Gcm, bytesOf(key), false);
    plain.assign(sealed.size() - kVmessFuzzTag, '\0');
    return cipher.open(bytesOf(nonce), bytesOf(sealed), plain.size(), reinterpret_cast<std::uint8_t *>(plain.data()),
                       bytesOf(aad), aad.size());
}

std::string kdfKey(const std::string &key, const std::vector<std::string> &path) { return vmessKdf(key, path).substr(0, 16); }
std::string kdfNonce(const std::string &key, const std::vector<std::string> &path)
{
    return vmessKdf(key, path).substr(0, AeadCipher::kNonceSize);
}

// High byte first: 300 becomes 0x01 0x2C. Bits above the lowest sixteen are dropped.
std::string twoBytes(std::size_t value) { return {static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)}; }

// What the node learns from the request: the body's key and iv, and the
// byte its answer must start with.
struct VmessRequestKeys {
    // readRequest fills this struct by position, so the order of iv, key and check matters.
    std::string iv;
    std::string key;
    char check = 0;
};

// Opens the request as the node does; aborts when the stream's own request
// does not open.
VmessRequestKeys readRequest(const std::string &written)
{
    const std::string commandKey =
        md5(std::string(reinterpret_cast<const char *>(kVmessFuzzId.data()), kVmessFuzzId.size())
            + "c48619fe-8f02-49e0-b9e9-edf763e17e21");
    // The request is laid out as id, sealed two-byte length, connection nonce, then the sealed
    // header. With 16-byte tags the header starts at 16 + 18 + 8 = 42.
    constexpr std::size_t kAuthId = 16;
    constexpr std::size_t kSealedLength = 2 + kVmessFuzzTag;
    constexpr std::size_t kConnectionNonce = 8;
    if (written.size() < kAuthId + kSealedLength + kConnectionNonce)
        std::abort();
    const std::string authId = written.substr(0, kAuthId);
    const std::string connectionNonce = written.substr(kAuthId + kSealedLength, kConnectionNonce);
    std::string length;
    if (!aesOpen(kdfKey(commandKey, {"VMess Header AEAD Key_Length", authId, connectionNonce}),
                 kdfNonce(commandKey, {"VMess Header AEAD Nonce_Length", authId, connectionNonce}),
                 written.substr(kAuthId, kSealedLength), authId, length))
        std::abort();
    // The casts keep bytes from 0x80 up from being sign-extended. The length counts the header
    // without its tag, which is why the tag size is added when the header is cut out below.
    const std::size_t headerSize = (static_cast<std::uint8_t>(length[0]) << 8) | static_cast<std::uint8_t>(length[1]);
    std::string header;
    // substr stops at the end of what was written, so a request cut short fails to open here and
    // aborts. The 34 bytes cover the highest index read below, header[33].
    if (!aesOpen(kdfKey(commandKey, {"VMess Header AEAD Key", authId, connectionNonce}),
                 kdfNonce(commandKey, {"VMess Header AEAD Nonce", authId, connectionNonce}),
                 written.substr(kAuthId + kSealedLength + kConnectionNonce, headerSize + kVmessFuzzTag), authId, header)
        || header.size() < 34)
        std::abort();
    return {header.substr(1, 16), header.substr(17, 16), header[33]};
}

// The node's side of the body: its cipher and chunk counter.
class VmessBodySealer {
public:
    VmessBodySealer(VmessCipher cipher, const std::string &key, const std::string &iv)
        : m_iv(iv)
    {
        // ChaCha20-Poly1305 needs a 32-byte key, while the body key has 16: the md5 of the key is
        // followed by the md5 of that digest.
        if (cipher == VmessCipher::Chacha20Poly1305) {
            const std::string first = md5(key);
            const std::string wide = first + md5(first);
            m_aead = std::make_unique<AeadCipher>(AeadCipher::Algorithm::Chacha20Poly1305, bytesOf(wide), true);
        } else {
            m_aead = std::make_unique<AeadCipher>(AeadCipher::Algorithm::Aes128Gcm, bytesOf(key), true);
        }
    }

    // Each call uses up one counter value, empty payloads included, so chunks must be sealed in
    // the order they are sent. The nonce is the counter in two bytes, then the iv from its third
    // byte on: the third chunk's nonce starts 0x00 0x02. The counter returns to 0 after 65535.
    std::string seal(const std::string &plain)
    {
        std::string nonce = twoBytes(m_count++) + m_iv.substr(2, AeadCipher::kNonceSize - 2);
        std::string out(plain.size() + kVmessFuzzTag, '\0');
        m_aead->seal(bytesOf(nonce), bytesOf(plain), plain.size(), reinterpret_cast<std::uint8_t *>(out.data()));
        return out;
    }

private:
    std::string m_iv;
    std::unique_ptr<AeadCipher> m_aead;
    std::uint16_t m_count = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The order of the Consume calls is the input format; moving one changes what a saved input
    // means.
    FuzzedDataProvider input(data, size);
    const VmessCipher cipher = input.ConsumeBool() ? VmessCipher::Chacha20Poly1305 : VmessCipher::Aes128Gcm;
    const std::size_t readSize = input.ConsumeIntegralInRange<std::size_t>(1, 1 << 17);
    const std::size_t pieceSize = input.ConsumeIntegralInRange<std::size_t>(1, 1 << 16);
    const bool raw = input.ConsumeBool();

    asio::io_context &io = fuzz::fuzzIo();
    // The node's bytes are known only once the request is out.
    auto scripted = std::make_shared<fuzz::ScriptedNode>(io, std::string(), pieceSize);
    auto stream = std::make_shared<VmessStream>(scripted, kVmessFuzzId, cipher);
    stream->open("example.test", 443, [](std::error_code) {});
    // Running the context lets the stream write its request, which readRequest needs. run() leaves
    // the context stopped, so it must be restarted before it can run again.
    io.run();
    io.restart();
    const VmessRequestKeys request = readRequest(scripted->written());

    std::string node;
    std::string payloads;
    // Raw bytes come with no list of payloads to compare against, so both checks at the end are
    // skipped for them.
    bool inOrder = !raw;
    if (raw) {
        node = input.ConsumeRemainingBytesAsString();
    } else {
        // The answer is sealed under the first half of the SHA-256 of the request's key and iv,
        // not under those values themselves.
        const std::string answerKey = sha256(request.key).substr(0, 16);
        const std::string answerIv = sha256(request.iv).substr(0, 16);
        // Bit 1 swaps the header for up to 64 input bytes, bit 2 claims a length of the input's
        // choosing, and bit 4 flips one bit of the sealed answer. Any of them clears inOrder.
        const auto headerShape = input.ConsumeIntegral<std::uint8_t>();
        std::string header = {request.check, 0, 0, 0};
        if (headerShape & 1)
            header = input.ConsumeBytesAsString(input.ConsumeIntegralInRange<std::size_t>(0, 64));
        const std::size_t claimed = (headerShape & 2) ? input.ConsumeIntegral<std::uint16_t>() : header.size();
        std::string answer = aesSeal(kdfKey(answerKey, {"AEAD Resp Header Len Key"}),
                                     kdfNonce(answerIv, {"AEAD Resp Header Len IV"}), twoBytes(claimed))
            + aesSeal(kdfKey(answerKey, {"AEAD Resp Header Key"}), kdfNonce(answerIv, {"AEAD Resp Header IV"}), header);
        if (headerShape & 4)
            answer[input.ConsumeIntegralInRange<std::size_t>(0, answer.size() - 1)] ^= 0x01;
        inOrder = (headerShape & 7) == 0;
        node = answer;
        VmessBodySealer sealer(cipher, answerKey, answerIv);
        bool ended = false;
        // An empty payload (bit 8) or a cut chunk (bit 4) is the last; bytes after a cut would be
        // read as the rest of that chunk.
        while (input.remaining_bytes() > 0 && !ended) {
            const auto shape = input.ConsumeIntegral<std::uint8_t>();
            const std::string payload =
                (shape & 8) ? std::string() : input.ConsumeBytesAsString(input.ConsumeIntegralInRange<std::size_t>(1, 9000));
            const std::string sealedPayload = sealer.seal(payload);
            // An honest length counts the tag: a 5-byte payload is announced as 21, or 0x00 0x15.
            const std::size_t length = (shape & 1) ? input.ConsumeIntegral<std::uint16_t>() : sealedPayload.size();
            std::string chunk = twoBytes(length) + sealedPayload;
            if (shape & 2)
                chunk[input.ConsumeIntegralInRange<std::size_t>(0, chunk.size() - 1)] ^= 0x01;
            // The new size is always below the old one, so at least one byte is lost.
            if (shape & 4)
                chunk.resize(input.ConsumeIntegralInRange<std::size_t>(0, chunk.size() - 1));
            // Bit 8 is left out of the mask because an empty chunk is a proper end.
            inOrder = inOrder && (shape & 7) == 0 && length == sealedPayload.size();
            // Payloads of spoiled chunks are listed too; the prefix check below allows the stream
            // to stop before them.
            payloads += payload;
            node += chunk;
            ended = (shape & 12) != 0;
        }
    }

    scripted->play(node);
    const std::string decoded = fuzz::readUntilEnd(io, *stream, readSize);
    // This also aborts when decoded is longer than payloads, since the two then cannot compare
    // equal.
    if (!raw && payloads.compare(0, decoded.size(), decoded) != 0)
        std::abort();
    if (inOrder && decoded != payloads)
        std::abort();
    return 0;
}
