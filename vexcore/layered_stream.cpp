/*
 * Gives readers the plain payload of a framed inner stream. readSome asks nextFrame what the
 * buffered input holds, lets takePayload write out complete frames and calls fill when more input
 * is needed. Raw bytes wait in m_input between m_inputStart and m_inputEnd; payload too large for
 * the reader's buffer waits in m_decoded. Both outlast a single call and a pending fill writes
 * into m_input, so only one read may be under way at a time.
 */
#include "layered_stream.h"

#include <algorithm>
#include <cstring>

namespace vexcore {

LayeredStream::LayeredStream(ByteStreamPtr inner)
    : m_inner(std::move(inner))
{
}

void LayeredStream::readSome(asio::mutable_buffer buffer, IoHandler done)
{
    // Payload left from an earlier frame comes before newer frames and before a stored fault,
    // which keeps the bytes in order.
    if (deliverDecoded(buffer, done))
        return;
    if (m_fault) {
        done(m_fault, 0);
        return;
    }
    auto *out = static_cast<std::uint8_t *>(buffer.data());
    std::size_t delivered = 0;
    // A fault ends the stream for good; the bytes decoded before it still
    // go out first.
    const auto fail = [&](std::error_code fault) {
        m_fault = fault;
        done(delivered > 0 ? std::error_code() : fault, delivered);
    };
    for (;;) {
        const Frame frame = nextFrame();
        if (frame.kind == Frame::Kind::Fault) {
            fail(frame.fault);
            return;
        }
        if (frame.kind == Frame::Kind::Payload) {
            // Small frames are gathered into one read: with a 4096-byte buffer and frames of 1500,
            // 1500 and 2000 bytes, the first two give 3000 and the third waits. nextFrame must
            // therefore report the same frame again until its payload is taken.
            if (frame.size <= buffer.size() - delivered) {
                if (!takePayload(out + delivered)) {
                    fail(asio::error::access_denied);
                    return;
                }
                delivered += frame.size;
                continue;
            }
            if (delivered > 0)
                break;
            // A frame larger than the reader's buffer waits in m_decoded.
            m_decoded.resize(frame.size);
            if (!takePayload(reinterpret_cast<std::uint8_t *>(m_decoded.data()))) {
                // Nothing of a frame that failed to decode may reach the reader.
                m_decoded.clear();
                fail(asio::error::access_denied);
                return;
            }
            deliverDecoded(buffer, done);
            return;
        }
        // Bytes in hand go out now instead of waiting for the rest of a frame; an end of stream is
        // found again by the next read.
        if (delivered > 0)
            break;
        if (frame.kind == Frame::Kind::End) {
            done(asio::error::eof, 0);
            return;
        }
        // For the remaining kind, frame.size is the amount of input needed before nextFrame can
        // say more.
        fill(frame.size, [this, buffer, done = std::move(done)](std::error_code error) mutable {
            if (error) {
                // The inner end in the middle of a frame cuts it short.
                done(error == asio::error::eof && inputSize() > 0 ? asio::error::connection_aborted : error, 0);
                return;
            }
            readSome(buffer, std::move(done));
        });
        return;
    }
    done({}, delivered);
}

void LayeredStream::fill(std::size_t size, Step done)
{
    if (inputSize() >= size) {
        done({});
        return;
    }
    // Checked before any room is made for the request.
    if (size > kMaxNeededInput) {
        done(asio::error::message_size);
        return;
    }
    // Moves unread bytes to the front: start 100 and end 160 become 0 and 60. The ranges may
    // overlap, hence memmove.
    if (m_inputStart > 0) {
        std::memmove(m_input.data(), input(), inputSize());
        m_inputEnd -= m_inputStart;
        m_inputStart = 0;
    }
    // The buffer grows by what one read can bring, as bytes arrive: never to
    // a size a peer merely announced.
    const std::size_t room = m_inputEnd + kReadChunk;
    if (m_input.size() < room)
        m_input.resize(room);
    m_inner->readSome(asio::buffer(m_input.data() + m_inputEnd, m_input.size() - m_inputEnd),
                      [this, size, done = std::move(done)](std::error_code error, std::size_t received) mutable {
                          if (error) {
                              done(error);
                              return;
                          }
                          m_inputEnd += received;
                          // One read may bring less than needed, so this repeats until size bytes
                          // are there or the inner stream fails.
                          fill(size, std::move(done));
                      });
}

void LayeredStream::consume(std::size_t size)
{
    // size must not exceed inputSize(), or the start would pass the end.
    m_inputStart += size;
    if (m_inputStart == m_inputEnd) {
        m_inputStart = 0;
        m_inputEnd = 0;
        // A large frame's room is given back once it is read.
        if (m_input.size() > kRetainedInput)
            std::vector<std::uint8_t>().swap(m_input);
    }
}

// True means done has been called, so the caller must return without calling it again.
bool LayeredStream::deliverDecoded(asio::mutable_buffer buffer, const IoHandler &done)
{
    const std::size_t waiting = m_decoded.size() - m_decodedStart;
    if (waiting == 0)
        return false;
    const std::size_t size = std::min(waiting, buffer.size());
    std::memcpy(buffer.data(), m_decoded.data() + m_decodedStart, size);
    m_decodedStart += size;
    // A 10000-byte frame read in 4096-byte pieces goes out as 4096, 4096 and 1808; the last one
    // empties the buffer for the next large frame.
    if (m_decodedStart == m_decoded.size()) {
        m_decoded.clear();
        m_decodedStart = 0;
    }
    done({}, size);
    return true;
}

void LayeredStream::writeInner(std::shared_ptr<std::string> bytes, std::size_t reported, IoHandler done)
{
    // The handler holds bytes until the inner write is over. The caller is told reported, not the
    // inner count, which covers the bytes as framed.
    m_inner->write(asio::buffer(*bytes), [bytes, reported, done = std::move(done)](std::error_code error, std::size_t) {
        done(error, error ? 0 : reported);
    });
}

} // namespace vexcore
