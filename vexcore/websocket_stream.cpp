/*
 * Runs the client end of a WebSocket over an inner byte stream. The upgrade in open has to finish
 * before reads begin, because the HTTP answer head and the frames arrive through the same input
 * buffer. On the read side, nextFrame parses a frame head, swallows control frames, and leaves a
 * data frame buffered with its layout noted in members; takePayload then relies on those members
 * to copy the payload out, unmask it and drop the frame. On the write side each buffer becomes one
 * final binary frame under a fresh mask.
 */
#include "websocket_stream.h"

#include "digest.h"

#include <asio/error.hpp>

#include <cstring>
#include <string_view>
#include <openssl/evp.h>

namespace vexcore {
namespace {

constexpr std::size_t kMaxHeadSize = 16 * 1024;
// Has the same value as kMasked, but this flag belongs to a frame's first byte and kMasked to its
// second.
constexpr std::uint8_t kFinal = 0x80;
// No extension is asked for, so none may set these.
constexpr std::uint8_t kReservedBits = 0x70;
constexpr std::uint8_t kMasked = 0x80;
constexpr std::uint8_t kOpContinuation = 0x0;
constexpr std::uint8_t kOpText = 0x1;
constexpr std::uint8_t kOpBinary = 0x2;
constexpr std::uint8_t kOpControl = 0x8; // the bit every control opcode has
constexpr std::uint8_t kOpClose = 0x8;
constexpr std::uint8_t kOpPing = 0x9;
constexpr std::uint8_t kOpPong = 0xA;
// The largest length the 7-bit field states directly; 126 and 127 are markers saying that a 16-bit
// or 64-bit length follows.
constexpr std::uint8_t kSmallLength = 125;
constexpr std::uint8_t kLength16 = 126;
constexpr std::uint8_t kLength64 = 127;

// Every started group of three bytes gives four characters, so 16 bytes give 4 * (18 / 3) = 24.
// EVP_EncodeBlock also writes a closing NUL, which lands on the string's own terminator.
std::string base64(const std::string &bytes)
{
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()), reinterpret_cast<const unsigned char *>(bytes.data()),
                    static_cast<int>(bytes.size()));
    return out;
}

} // namespace

WebSocketStream::WebSocketStream(ByteStreamPtr inner, std::string host, std::string path)
    : LayeredStream(std::move(inner))
    , m_host(std::move(host))
    , m_path(std::move(path))
{
    const std::string seed = randomBytes(sizeof m_maskState);
    std::memcpy(&m_maskState, seed.data(), sizeof m_maskState);
    // Xorshift never leaves an all-zero state, so one bit is forced on; otherwise a zero seed
    // would make every mask zero.
    m_maskState |= 1;
}

std::uint32_t WebSocketStream::nextMask()
{
    // xorshift64: masking needs unpredictability to proxies, not secrecy.
    m_maskState ^= m_maskState << 13;
    m_maskState ^= m_maskState >> 7;
    m_maskState ^= m_maskState << 17;
    // Takes bits 16 to 47 of the state as the mask.
    return static_cast<std::uint32_t>(m_maskState >> 16);
}

void WebSocketStream::open(std::function<void(std::error_code)> done)
{
    auto request = std::make_shared<std::string>("GET " + m_path + " HTTP/1.1\r\nHost: " + m_host
                                                 + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                                   "Sec-WebSocket-Key: "
                                                 + base64(randomBytes(16)) + "\r\nSec-WebSocket-Version: 13\r\n\r\n");
    writeInner(request, 0, [this, done = std::move(done)](std::error_code error, std::size_t) mutable {
        if (error) {
            done(error);
            return;
        }
        // The step captures the pointer that holds it so that it can pass itself to fill again.
        // That is an ownership cycle, so each path that ends the wait must empty the holder.
        auto awaitHead = std::make_shared<Step>();
        // Where the search for the head's end resumes: a head that trickles
        // in a byte at a time is not searched from its start again each time.
        auto searched = std::make_shared<std::size_t>(0);
        *awaitHead = [this, awaitHead, searched, done = std::move(done)](std::error_code readError) {
            if (readError) {
                done(readError);
                *awaitHead = nullptr;
                return;
            }
            static constexpr std::string_view kHeadEnd = "\r\n\r\n";
            const std::string_view seen(reinterpret_cast<const char *>(input()), inputSize());
            // The end mark may straddle two arrivals, so the next search backs up three bytes:
            // after a miss in 10 bytes it resumes at offset 7.
            const auto end = seen.find(kHeadEnd, *searched);
            *searched = seen.size() >= kHeadEnd.size() ? seen.size() - kHeadEnd.size() + 1 : 0;
            if (end == std::string_view::npos) {
                if (seen.size() > kMaxHeadSize) {
                    done(asio::error::message_size);
                    *awaitHead = nullptr;
                    return;
                }
                fill(inputSize() + 1, *awaitHead);
                return;
            }
            consume(end + 4);
            const bool switched = seen.compare(0, 12, "HTTP/1.1 101") == 0;
            done(switched ? std::error_code() : std::error_code(asio::error::connection_refused));
            *awaitHead = nullptr;
        };
        fill(1, *awaitHead);
    });
}

void WebSocketStream::write(asio::const_buffer buffer, IoHandler done)
{
    const std::size_t size = buffer.size();
    auto frame = std::make_shared<std::string>();
    // 14 is the longest head: 2 fixed bytes, 8 of length and 4 of mask.
    frame->reserve(size + 14);
    frame->push_back(static_cast<char>(kFinal | kOpBinary));
    if (size <= kSmallLength) {
        frame->push_back(static_cast<char>(kMasked | size));
    } else if (size <= 0xFFFF) {
        // Lengths go out high byte first: a payload of 300 gives 0xFE, 0x01, 0x2C.
        frame->push_back(static_cast<char>(kMasked | kLength16));
        frame->push_back(static_cast<char>(size >> 8));
        frame->push_back(static_cast<char>(size & 0xFF));
    } else {
        frame->push_back(static_cast<char>(kMasked | kLength64));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame->push_back(static_cast<char>((static_cast<std::uint64_t>(size) >> shift) & 0xFF));
    }
    // The word's byte order does not matter, since the same four bytes are sent and used for the
    // XOR.
    const std::uint32_t maskWord = nextMask();
    std::uint8_t mask[4];
    std::memcpy(mask, &maskWord, sizeof mask);
    frame->append(reinterpret_cast<const char *>(mask), sizeof mask);
    const std::size_t start = frame->size();
    frame->append(static_cast<const char *>(buffer.data()), size);
    // Masking works on the copy inside the frame, so the caller's buffer stays unchanged.
    auto *payload = reinterpret_cast<std::uint8_t *>(frame->data() + start);
    for (std::size_t i = 0; i < size; ++i)
        payload[i] ^= mask[i & 3];
    // Passes the payload size, not the longer size of the frame.
    writeInner(frame, size, std::move(done));
}

LayeredStream::Frame WebSocketStream::nextFrame()
{
    static const std::error_code kProtocolError = std::make_error_code(std::errc::protocol_error);
    for (;;) {
        if (m_closed)
            return Frame::end();
        // Nothing is consumed before a request for more input, so the next call parses the same
        // head again from its first byte.
        if (inputSize() < 2)
            return Frame::needInput(2);
        const std::uint8_t opcode = input()[0] & 0x0F;
        const bool final = (input()[0] & kFinal) != 0;
        const bool control = (opcode & kOpControl) != 0;
        if ((input()[0] & kReservedBits) != 0)
            return Frame::failed(kProtocolError);
        // Control frames must be final and of a known opcode. Data frames may be fragments: each
        // is delivered by itself, whatever its final bit says.
        if (control ? (opcode != kOpClose && opcode != kOpPing && opcode != kOpPong) || !final
                    : opcode != kOpContinuation && opcode != kOpText && opcode != kOpBinary)
            return Frame::failed(kProtocolError);
        const bool masked = (input()[1] & kMasked) != 0;
        const std::uint8_t shortLength = input()[1] & 0x7F;
        // Control frames carry at most 125 bytes, so always a short length.
        if (control && shortLength > kSmallLength)
            return Frame::failed(kProtocolError);
        const std::size_t lengthBytes = shortLength == kLength16 ? 2 : shortLength == kLength64 ? 8 : 0;
        // With a second byte of 0xFE, the length marker is 126 and the mask bit is set, so the
        // head is 2 + 2 + 4 = 8 bytes.
        const std::size_t headSize = 2 + lengthBytes + (masked ? 4 : 0);
        if (inputSize() < headSize)
            return Frame::needInput(headSize);
        std::uint64_t length = shortLength;
        if (lengthBytes) {
            length = 0;
            for (std::size_t i = 0; i < lengthBytes; ++i)
                length = (length << 8) | input()[2 + i];
        }
        // Checked before a byte of the payload is awaited: nothing is set
        // aside for more than the limit, whatever the head announces.
        if (length > kMaxFrameSize)
            return Frame::failed(asio::error::message_size);
        // The limit check above keeps this cast and sum from overflowing.
        const std::size_t total = headSize + static_cast<std::size_t>(length);
        if (inputSize() < total)
            return Frame::needInput(total);
        if (!control) {
            // The frame stays buffered, and takePayload needs these values to find it, so nothing
            // may be consumed in between.
            m_frameHead = headSize;
            m_frameSize = static_cast<std::size_t>(length);
            m_frameMasked = masked;
            return Frame::payload(static_cast<std::size_t>(length));
        }
        // Drops the control frame with its head and payload, then loops to whatever follows; after
        // a close, the loop's first check ends the stream even if bytes remain.
        consume(total);
        if (opcode == kOpClose)
            m_closed = true;
        // Pings and pongs carry nothing for the relay.
    }
}

bool WebSocketStream::takePayload(std::uint8_t *out)
{
    const std::uint8_t *frame = input();
    const std::size_t size = m_frameSize;
    std::memcpy(out, frame + m_frameHead, size);
    if (m_frameMasked) {
        // The mask is the last four bytes of the head, directly before the payload.
        const std::uint8_t *mask = frame + m_frameHead - 4;
        for (std::size_t i = 0; i < size; ++i)
            out[i] ^= mask[i & 3];
    }
    // Comes last because the payload and mask are read straight from the input buffer until here.
    consume(m_frameHead + size);
    return true;
}

} // namespace vexcore
