#pragma once

#include "byte_stream.h"

#include <asio/error.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vexcore {

// A stream that speaks a framing over an inner stream: it gathers the inner
// bytes it needs, and hands decoded bytes to reads. Whoever started an
// operation keeps the stream alive until it completes.
class LayeredStream : public ByteStream {
public:
    explicit LayeredStream(ByteStreamPtr inner);

    // Decodes every whole frame already buffered into buffer (as far as it
    // has room) before it waits for more, so one read carries many frames.
    void readSome(asio::mutable_buffer buffer, IoHandler done) override;
    void shutdownSend() override { m_inner->shutdownSend(); }
    void close() override { m_inner->close(); }

protected:
    using Step = std::function<void(std::error_code)>;

    // What the buffered input holds next, as a framing sees it.
    struct Frame {
        enum class Kind { Payload, NeedInput, End, Fault };
        Kind kind;
        // Payload: its decoded size; NeedInput: the buffered bytes needed in all.
        std::size_t size = 0;
        std::error_code fault = {};

        static Frame payload(std::size_t size) { return {Kind::Payload, size}; }
        static Frame needInput(std::size_t size) { return {Kind::NeedInput, size}; }
        static Frame end() { return {Kind::End, 0}; }
        static Frame failed(std::error_code error) { return {Kind::Fault, 0, error}; }
    };

    // Looks at the buffered input; it may consume bytes that carry no payload
    // (headers, pings). Framings that carry no frames keep readSome of their own.
    virtual Frame nextFrame() { return Frame::failed(asio::error::operation_not_supported); }
    // Decodes the payload nextFrame announced into out and consumes its bytes;
    // false when it fails its check.
    virtual bool takePayload(std::uint8_t * /*out*/) { return false; }

    // Completes once at least size unread inner bytes are buffered.
    void fill(std::size_t size, Step done);
    const std::uint8_t *input() const { return m_input.data() + m_inputStart; }
    std::size_t inputSize() const { return m_inputEnd - m_inputStart; }
    void consume(std::size_t size);

    // Copies decoded bytes waiting in m_decoded into buffer; false when there are none.
    bool deliverDecoded(asio::mutable_buffer buffer, const IoHandler &done);
    // Writes bytes through the inner stream and reports reported bytes as written.
    void writeInner(std::shared_ptr<std::string> bytes, std::size_t reported, IoHandler done);

    ByteStreamPtr m_inner;
    std::string m_decoded;
    std::size_t m_decodedStart = 0;

private:
    static constexpr std::size_t kReadChunk = 64 * 1024;
    // A backstop: every framing bounds the lengths it reads far below this.
    static constexpr std::size_t kMaxNeededInput = 2 << 20;
    // Input room kept between frames; more is freed once empty.
    static constexpr std::size_t kRetainedInput = 4 * kReadChunk;
    // Unread inner bytes are m_input[m_inputStart, m_inputEnd); reads land
    // straight behind them.
    std::vector<std::uint8_t> m_input;
    std::size_t m_inputStart = 0;
    std::size_t m_inputEnd = 0;
    std::error_code m_fault;
};

} // namespace vexcore
