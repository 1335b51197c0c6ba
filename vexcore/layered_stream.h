#pragma once

#include "byte_stream.h"

#include <array>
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

    void shutdownSend() override { m_inner->shutdownSend(); }
    void close() override { m_inner->close(); }

protected:
    using Step = std::function<void(std::error_code)>;

    // Completes once at least size unread inner bytes are buffered.
    void fill(std::size_t size, Step done);
    const std::uint8_t *input() const { return m_input.data() + m_inputStart; }
    std::size_t inputSize() const { return m_input.size() - m_inputStart; }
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
    std::vector<std::uint8_t> m_input;
    std::size_t m_inputStart = 0;
    std::array<std::uint8_t, kReadChunk> m_chunk{};
};

} // namespace vexcore
