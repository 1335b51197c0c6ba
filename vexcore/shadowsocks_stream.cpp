/*
 * Seals outgoing bytes into chunks and opens incoming ones, as a layer over another stream. Each
 * direction has its own salt, subkey, cipher and nonce counter: open sets up the sending side,
 * nextFrame the receiving side once the peer's salt is in. open must therefore come before write,
 * which uses the sealer it makes. On the way in, nextFrame asks for input or announces a payload,
 * and takePayload then opens it. The nonces count sealed pieces, so chunks must be sealed and
 * opened in the order they travel.
 */
#include "shadowsocks_stream.h"

#include "digest.h"
#include "target_address.h"

#include <asio/error.hpp>

namespace vexcore {
namespace {

constexpr std::size_t kLengthSize = 2;
constexpr std::size_t kSealedLength = kLengthSize + AeadCipher::kTagSize;
const std::string kSubkeyInfo = "ss-subkey";

AeadCipher::Algorithm algorithmOf(ShadowsocksCipher cipher)
{
    switch (cipher) {
    case ShadowsocksCipher::Aes128Gcm:
        return AeadCipher::Algorithm::Aes128Gcm;
    case ShadowsocksCipher::Aes256Gcm:
        return AeadCipher::Algorithm::Aes256Gcm;
    case ShadowsocksCipher::Chacha20Poly1305:
        break;
    }
    return AeadCipher::Algorithm::Chacha20Poly1305;
}

const std::uint8_t *bytesOf(const std::string &text) { return reinterpret_cast<const std::uint8_t *>(text.data()); }

} // namespace

// Each round hashes the previous digest followed by the password, the first round the password
// alone. MD5 yields 16 bytes, so a 16-byte key takes one round and a 32-byte key two; resize cuts
// any surplus.
std::string passwordKey(const std::string &password, std::size_t size)
{
    std::string key;
    std::string previous;
    while (key.size() < size) {
        previous = md5(previous + password);
        key += previous;
    }
    key.resize(size);
    return key;
}

ShadowsocksStream::ShadowsocksStream(ByteStreamPtr inner, ShadowsocksCipher cipher, const std::string &password)
    : LayeredStream(std::move(inner))
    , m_algorithm(algorithmOf(cipher))
    , m_masterKey(passwordKey(password, AeadCipher::keySize(m_algorithm)))
{
}

void ShadowsocksStream::open(const std::string &host, std::uint16_t port, std::function<void(std::error_code)> done)
{
    // The salt is as long as the key, and nextFrame expects the same length from the peer.
    const std::string salt = randomBytes(m_masterKey.size());
    const std::string subkey = hkdfSha1(m_masterKey, salt, kSubkeyInfo, m_masterKey.size());
    m_sealer = std::make_unique<AeadCipher>(m_algorithm, bytesOf(subkey), true);
    const std::string header = socksAddress(host, port);
    // The salt goes out unsealed, because the peer needs it to derive the subkey; the destination
    // follows as the first sealed chunk, in the same write.
    auto bytes = std::make_shared<std::string>(salt + seal(bytesOf(header), header.size()));
    writeInner(bytes, 0, [done = std::move(done)](std::error_code error, std::size_t) { done(error); });
}

std::string ShadowsocksStream::seal(const std::uint8_t *data, std::size_t size)
{
    std::string out;
    // An upper bound on the output: each chunk adds a length and two tags, and there are at most
    // size / kMaxPayload + 1 chunks.
    out.reserve(size + (size / kMaxPayload + 1) * (kLengthSize + 2 * AeadCipher::kTagSize));
    // 20000 bytes become chunks of 16383 and 3617. An empty input yields no chunk and uses no
    // nonce.
    while (size > 0) {
        const std::size_t piece = std::min(size, kMaxPayload);
        // High byte first: 3617 is sent as 0x0E 0x21.
        const std::uint8_t length[kLengthSize] = {static_cast<std::uint8_t>(piece >> 8),
                                                  static_cast<std::uint8_t>(piece & 0xFF)};
        const std::size_t at = out.size();
        out.resize(at + kLengthSize + AeadCipher::kTagSize + piece + AeadCipher::kTagSize);
        auto *target = reinterpret_cast<std::uint8_t *>(out.data() + at);
        // Length first, then payload, each with a nonce of its own: a chunk moves the counter by
        // two, in the order the reading side opens them.
        m_sealer->seal(m_sealNonce.next(), length, kLengthSize, target);
        m_sealer->seal(m_sealNonce.next(), data, piece, target + kLengthSize + AeadCipher::kTagSize);
        data += piece;
        size -= piece;
    }
    return out;
}

void ShadowsocksStream::write(asio::const_buffer buffer, IoHandler done)
{
    // The sealed copy is complete before write returns; the size handed on below is the plain one,
    // not the longer sealed one.
    auto bytes = std::make_shared<std::string>(seal(static_cast<const std::uint8_t *>(buffer.data()), buffer.size()));
    writeInner(bytes, buffer.size(), std::move(done));
}

// May be called again after asking for input: it does so before it consumes bytes or takes a nonce
// for the step at hand, and m_opener and m_payloadSize record the steps already done.
LayeredStream::Frame ShadowsocksStream::nextFrame()
{
    if (!m_opener) {
        const std::size_t saltSize = m_masterKey.size();
        if (inputSize() < saltSize)
            return Frame::needInput(saltSize);
        const std::string salt(reinterpret_cast<const char *>(input()), saltSize);
        consume(saltSize);
        const std::string subkey = hkdfSha1(m_masterKey, salt, kSubkeyInfo, m_masterKey.size());
        m_opener = std::make_unique<AeadCipher>(m_algorithm, bytesOf(subkey), false);
    }
    // The length is opened once per chunk. Opening it again while waiting for the payload would
    // take another nonce and put the counter out of step with the peer.
    if (!m_payloadSize) {
        if (inputSize() < kSealedLength)
            return Frame::needInput(kSealedLength);
        std::uint8_t length[kLengthSize];
        if (!m_opener->open(m_openNonce.next(), input(), kLengthSize, length))
            return Frame::failed(asio::error::access_denied);
        // A length beyond the limit is refused, not trimmed: a node that
        // sends one is out of step with its own framing.
        const std::size_t size = static_cast<std::size_t>((length[0] << 8) | length[1]);
        if (size > kMaxPayload)
            return Frame::failed(asio::error::message_size);
        // The sealed length stays buffered until its payload is taken, so that
        // an end in between shows as a cut chunk.
        m_payloadSize = size;
    }
    // Counts the sealed length as well, since it is still in the input: with 16-byte tags a
    // 100-byte payload needs 18 + 100 + 16 = 134 bytes.
    const std::size_t chunkSize = kSealedLength + *m_payloadSize + AeadCipher::kTagSize;
    if (inputSize() < chunkSize)
        return Frame::needInput(chunkSize);
    return Frame::payload(*m_payloadSize);
}

// Valid only after nextFrame has announced a payload, which sets m_payloadSize; out needs room for
// that many bytes. The chunk is consumed after opening, as the cipher reads straight from the
// input, and it is consumed even when opening fails.
bool ShadowsocksStream::takePayload(std::uint8_t *out)
{
    const std::size_t size = *m_payloadSize;
    const bool ok = m_opener->open(m_openNonce.next(), input() + kSealedLength, size, out);
    consume(kSealedLength + size + AeadCipher::kTagSize);
    m_payloadSize.reset();
    return ok;
}

} // namespace vexcore
