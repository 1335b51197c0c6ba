/*
 * Speaks VMess with AEAD headers over an inner stream. open() draws fresh body keys and sends them
 * in a sealed request header, whose own keys derive from the user id; write() cuts the client's
 * bytes into sealed chunks, each behind a two-byte length. On the way back, nextFrame() first has
 * takeAnswerHeader() check the server's answer, then announces one chunk at a time for
 * takePayload() to decrypt. Each direction has its own cipher and chunk count, so chunks must be
 * sealed and opened in stream order.
 */
#include "vmess_stream.h"

#include "digest.h"
#include "target_address.h"

#include <asio/error.hpp>

#include <chrono>

namespace vexcore {
namespace {

const std::string kCommandKeySalt = "c48619fe-8f02-49e0-b9e9-edf763e17e21";
const std::string kKdfRoot = "VMess AEAD KDF";
const std::string kAuthIdKey = "AES Auth ID Encryption";
const std::string kHeaderLengthKey = "VMess Header AEAD Key_Length";
const std::string kHeaderLengthNonce = "VMess Header AEAD Nonce_Length";
const std::string kHeaderKey = "VMess Header AEAD Key";
const std::string kHeaderNonce = "VMess Header AEAD Nonce";
const std::string kAnswerLengthKey = "AEAD Resp Header Len Key";
const std::string kAnswerLengthNonce = "AEAD Resp Header Len IV";
const std::string kAnswerKey = "AEAD Resp Header Key";
const std::string kAnswerNonce = "AEAD Resp Header IV";

constexpr char kVersion = 1;
constexpr char kOptionChunkStream = 0x01;
constexpr char kSecurityAes128Gcm = 3;
constexpr char kSecurityChacha20Poly1305 = 4;
constexpr char kCommandTcp = 1;
constexpr std::size_t kLengthSize = 2;
constexpr std::size_t kSealedLength = kLengthSize + AeadCipher::kTagSize;
// The HMAC block size of SHA-256, used at each level of the nesting.
constexpr std::size_t kBlockSize = 64;

const std::uint8_t *bytesOf(const std::string &text) { return reinterpret_cast<const std::uint8_t *>(text.data()); }

// HMAC over the hash of level - 1 (level 0: SHA-256), keyed by keys[level - 1].
std::string nestedHash(const std::vector<std::string> &keys, std::size_t level, const std::string &message)
{
    // With two keys, level 2 is an HMAC keyed by keys[1] whose hash is itself an HMAC keyed by
    // keys[0] over SHA-256.
    if (level == 0)
        return sha256(message);
    std::string key = keys[level - 1];
    // A key longer than a block is first hashed by the level below, as HMAC requires, then padded
    // with zeros like a short one.
    if (key.size() > kBlockSize)
        key = nestedHash(keys, level - 1, key);
    key.resize(kBlockSize, '\0');
    std::string inner = key;
    std::string outer = key;
    for (std::size_t i = 0; i < kBlockSize; ++i) {
        inner[i] = static_cast<char>(inner[i] ^ 0x36);
        outer[i] = static_cast<char>(outer[i] ^ 0x5C);
    }
    // Each level runs the one below twice, so the cost doubles per key: four short keys take 16
    // SHA-256 runs.
    return nestedHash(keys, level - 1, outer + nestedHash(keys, level - 1, inner + message));
}

std::string kdf16(const std::string &key, const std::vector<std::string> &path) { return vmessKdf(key, path).substr(0, 16); }
std::string kdfNonce(const std::string &key, const std::vector<std::string> &path)
{
    return vmessKdf(key, path).substr(0, AeadCipher::kNonceSize);
}

std::string bigEndian(std::uint64_t value, std::size_t size)
{
    std::string out(size, '\0');
    // For 0x0123 in two bytes, i = 0 puts 0x23 at index 1 and i = 1 puts 0x01 at index 0.
    for (std::size_t i = 0; i < size; ++i)
        out[size - 1 - i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

std::uint32_t fnv1a(const std::string &data)
{
    std::uint32_t hash = 0x811C9DC5u;
    for (const unsigned char byte : data) {
        hash ^= byte;
        // The product wraps modulo 2^32, which the hash relies on.
        hash *= 0x01000193u;
    }
    return hash;
}

std::string sealOnce(const std::string &key, const std::string &nonce, const std::string &plain, const std::string &aad)
{
    AeadCipher cipher(AeadCipher::Algorithm::Aes128Gcm, bytesOf(key), true);
    std::string out(plain.size() + AeadCipher::kTagSize, '\0');
    cipher.seal(bytesOf(nonce), bytesOf(plain), plain.size(), reinterpret_cast<std::uint8_t *>(out.data()),
                aad.empty() ? nullptr : bytesOf(aad), aad.size());
    return out;
}

// size is that of the plain text: sealed must hold that many bytes and the tag after them.
bool openOnce(const std::string &key, const std::string &nonce, const std::uint8_t *sealed, std::size_t size,
              std::string &plain)
{
    AeadCipher cipher(AeadCipher::Algorithm::Aes128Gcm, bytesOf(key), false);
    plain.assign(size, '\0');
    return cipher.open(bytesOf(nonce), sealed, size, reinterpret_cast<std::uint8_t *>(plain.data()));
}

} // namespace

std::string vmessKdf(const std::string &key, const std::vector<std::string> &path)
{
    // The root keys the innermost HMAC and the last path element the outermost; key itself is the
    // message that is hashed.
    std::vector<std::string> keys{kKdfRoot};
    keys.insert(keys.end(), path.begin(), path.end());
    return nestedHash(keys, keys.size(), key);
}

VmessStream::BodyCipher::BodyCipher(VmessCipher cipher, const std::string &key, const std::string &nonceBase,
                                    bool encrypt)
    : iv(nonceBase)
{
    if (cipher == VmessCipher::Chacha20Poly1305) {
        // ChaCha20 needs 32 bytes of key: the MD5 of the key, then the MD5 of that digest.
        const std::string first = md5(key);
        const std::string wide = first + md5(first);
        aead = std::make_unique<AeadCipher>(AeadCipher::Algorithm::Chacha20Poly1305, bytesOf(wide), encrypt);
    } else {
        aead = std::make_unique<AeadCipher>(AeadCipher::Algorithm::Aes128Gcm, bytesOf(key), encrypt);
    }
    // The first two bytes are overwritten by the chunk count in nextNonce(); the rest stay as they
    // are for the whole connection.
    std::copy_n(iv.begin(), nonce.size(), nonce.begin());
}

const std::uint8_t *VmessStream::BodyCipher::nextNonce()
{
    // The count goes in big-endian: 258 gives the bytes 1 and 2. The returned pointer is to the
    // member, so the next call changes what it points to.
    nonce[0] = static_cast<std::uint8_t>(count >> 8);
    nonce[1] = static_cast<std::uint8_t>(count & 0xFF);
    ++count;
    return nonce.data();
}

// The command key is the MD5 of the 16 id bytes and the salt text; the keys that seal the request
// header are derived from it.
VmessStream::VmessStream(ByteStreamPtr inner, const std::array<std::uint8_t, 16> &id, VmessCipher cipher)
    : LayeredStream(std::move(inner))
    , m_commandKey(md5(std::string(reinterpret_cast<const char *>(id.data()), id.size()) + kCommandKeySalt))
    , m_cipher(cipher)
{
}

void VmessStream::open(const std::string &host, std::uint16_t port, std::function<void(std::error_code)> done)
{
    m_requestIv = randomBytes(16);
    m_requestKey = randomBytes(16);
    // The server has to repeat this byte at the start of its answer, where takeAnswerHeader()
    // compares it.
    m_answerCheck = static_cast<std::uint8_t>(randomBytes(1)[0]);
    m_sealer = std::make_unique<BodyCipher>(m_cipher, m_requestKey, m_requestIv, true);
    // The server's direction uses the first 16 bytes of the SHA-256 of the request's key and IV,
    // so neither has to be sent back.
    m_opener = std::make_unique<BodyCipher>(m_cipher, sha256(m_requestKey).substr(0, 16),
                                            sha256(m_requestIv).substr(0, 16), false);

    std::string header(1, kVersion);
    header += m_requestIv + m_requestKey;
    header += static_cast<char>(m_answerCheck);
    header += kOptionChunkStream;
    header += m_cipher == VmessCipher::Chacha20Poly1305 ? kSecurityChacha20Poly1305 : kSecurityAes128Gcm;
    header += '\0';
    header += kCommandTcp;
    header += vAddress(host, port);
    // The checksum covers all header bytes before it, so it must be appended last.
    header += bigEndian(fnv1a(header), 4);

    const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    // Eight bytes of time, four random ones and a four-byte CRC of those twelve fill the 16 bytes
    // of one AES block.
    std::string authPlain = bigEndian(static_cast<std::uint64_t>(now.count()), 8) + randomBytes(4);
    authPlain += bigEndian(crc32(authPlain), 4);
    const std::string authId = aes128EncryptBlock(kdf16(m_commandKey, {kAuthIdKey}), authPlain);
    const std::string connectionNonce = randomBytes(8);
    // The auth id and the nonce are part of each path, so the derived keys and nonces change with
    // each connection.
    const std::vector<std::string> lengthKeyPath{kHeaderLengthKey, authId, connectionNonce};
    const std::vector<std::string> lengthNoncePath{kHeaderLengthNonce, authId, connectionNonce};
    const std::vector<std::string> headerKeyPath{kHeaderKey, authId, connectionNonce};
    const std::vector<std::string> headerNoncePath{kHeaderNonce, authId, connectionNonce};

    // Sent in this order: auth id, sealed length, connection nonce, sealed header. Both seals take
    // the auth id as additional data, so neither opens beside a different one.
    auto sealed = std::make_shared<std::string>(authId);
    *sealed += sealOnce(kdf16(m_commandKey, lengthKeyPath), kdfNonce(m_commandKey, lengthNoncePath),
                        bigEndian(header.size(), kLengthSize), authId);
    *sealed += connectionNonce;
    *sealed += sealOnce(kdf16(m_commandKey, headerKeyPath), kdfNonce(m_commandKey, headerNoncePath), header, authId);
    writeInner(sealed, 0, [done = std::move(done)](std::error_code error, std::size_t) { done(error); });
}

void VmessStream::write(asio::const_buffer buffer, IoHandler done)
{
    const auto *data = static_cast<const std::uint8_t *>(buffer.data());
    std::size_t left = buffer.size();
    auto out = std::make_shared<std::string>();
    // The division rounds down, so one more chunk's overhead is added to cover a last, partial
    // piece.
    out->reserve(left + (left / kMaxPayload + 1) * (kLengthSize + AeadCipher::kTagSize));
    // An empty buffer adds no chunk.
    while (left > 0) {
        // The length on the wire counts the tag too: with a 16-byte tag, 100 bytes of payload are
        // announced as 116.
        const std::size_t piece = std::min(left, kMaxPayload);
        *out += bigEndian(piece + AeadCipher::kTagSize, kLengthSize);
        const std::size_t at = out->size();
        out->resize(at + piece + AeadCipher::kTagSize);
        // The output pointer is taken after the resize, which may move the string's memory.
        m_sealer->aead->seal(m_sealer->nextNonce(), data, piece, reinterpret_cast<std::uint8_t *>(out->data() + at));
        data += piece;
        left -= piece;
    }
    writeInner(out, buffer.size(), std::move(done));
}

// Gives a frame while the answer is incomplete or when it is refused, and nullopt once it has been
// consumed and body chunks can follow.
std::optional<LayeredStream::Frame> VmessStream::takeAnswerHeader()
{
    if (inputSize() < kSealedLength)
        return Frame::needInput(kSealedLength);
    const std::string answerKey = sha256(m_requestKey).substr(0, 16);
    const std::string answerIv = sha256(m_requestIv).substr(0, 16);
    // The length is opened once and kept, while its sealed bytes stay in the input until the whole
    // answer is there; that is why the offsets below still count them.
    if (!m_answerSize) {
        std::string length;
        if (!openOnce(kdf16(answerKey, {kAnswerLengthKey}), kdfNonce(answerIv, {kAnswerLengthNonce}), input(),
                      kLengthSize, length))
            return Frame::failed(asio::error::access_denied);
        m_answerSize = (static_cast<std::uint8_t>(length[0]) << 8) | static_cast<std::uint8_t>(length[1]);
    }
    const std::size_t whole = kSealedLength + *m_answerSize + AeadCipher::kTagSize;
    if (inputSize() < whole)
        return Frame::needInput(whole);
    std::string answer;
    const bool ok = openOnce(kdf16(answerKey, {kAnswerKey}), kdfNonce(answerIv, {kAnswerNonce}),
                             input() + kSealedLength, *m_answerSize, answer);
    // The answer was decrypted into its own string, so the input can be given up before the check.
    consume(whole);
    if (!ok || answer.empty() || static_cast<std::uint8_t>(answer[0]) != m_answerCheck)
        return Frame::failed(asio::error::access_denied);
    m_answerRead = true;
    return std::nullopt;
}

LayeredStream::Frame VmessStream::nextFrame()
{
    if (m_ended)
        return Frame::end();
    if (!m_answerRead) {
        if (auto pending = takeAnswerHeader())
            return *pending;
    }
    if (inputSize() < kLengthSize)
        return Frame::needInput(kLengthSize);
    const std::size_t sealedSize = (input()[0] << 8) | input()[1];
    // Keeps the subtraction below from wrapping round to a huge size.
    if (sealedSize < AeadCipher::kTagSize)
        return Frame::failed(asio::error::connection_aborted);
    if (inputSize() < kLengthSize + sealedSize)
        return Frame::needInput(kLengthSize + sealedSize);
    const std::size_t size = sealedSize - AeadCipher::kTagSize;
    // The chunk is only announced here and stays in the input, because takePayload() reads its
    // length again.
    if (size > 0)
        return Frame::payload(size);
    // An empty chunk ends the server's body.
    std::uint8_t nothing = 0;
    // Even an empty chunk has a tag to verify, so an end that fails the check is reported as an
    // error. The byte only provides a valid pointer.
    if (!takePayload(&nothing))
        return Frame::failed(asio::error::access_denied);
    m_ended = true;
    return Frame::end();
}

// Needs a whole chunk at the front of the input, as nextFrame() has made sure, and room in out for
// the chunk without its tag. The chunk is consumed and the count moves on even when the tag does
// not match.
bool VmessStream::takePayload(std::uint8_t *out)
{
    const std::size_t sealedSize = (input()[0] << 8) | input()[1];
    const bool ok = m_opener->aead->open(m_opener->nextNonce(), input() + kLengthSize,
                                         sealedSize - AeadCipher::kTagSize, out);
    consume(kLengthSize + sealedSize);
    return ok;
}

} // namespace vexcore
