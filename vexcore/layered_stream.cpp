#include "layered_stream.h"

#include <algorithm>
#include <cstring>

namespace vexcore {

LayeredStream::LayeredStream(ByteStreamPtr inner)
    : m_inner(std::move(inner))
{
}

void LayeredStream::fill(std::size_t size, Step done)
{
    if (inputSize() >= size) {
        done({});
        return;
    }
    m_inner->readSome(asio::buffer(m_chunk), [this, size, done = std::move(done)](std::error_code error,
                                                                                  std::size_t received) mutable {
        if (error) {
            done(error);
            return;
        }
        if (m_inputStart > 0) {
            m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(m_inputStart));
            m_inputStart = 0;
        }
        m_input.insert(m_input.end(), m_chunk.begin(), m_chunk.begin() + static_cast<std::ptrdiff_t>(received));
        fill(size, std::move(done));
    });
}

void LayeredStream::consume(std::size_t size)
{
    m_inputStart += size;
    if (m_inputStart == m_input.size()) {
        m_input.clear();
        m_inputStart = 0;
    }
}

bool LayeredStream::deliverDecoded(asio::mutable_buffer buffer, const IoHandler &done)
{
    const std::size_t waiting = m_decoded.size() - m_decodedStart;
    if (waiting == 0)
        return false;
    const std::size_t size = std::min(waiting, buffer.size());
    std::memcpy(buffer.data(), m_decoded.data() + m_decodedStart, size);
    m_decodedStart += size;
    if (m_decodedStart == m_decoded.size()) {
        m_decoded.clear();
        m_decodedStart = 0;
    }
    done({}, size);
    return true;
}

void LayeredStream::writeInner(std::shared_ptr<std::string> bytes, std::size_t reported, IoHandler done)
{
    m_inner->write(asio::buffer(*bytes), [bytes, reported, done = std::move(done)](std::error_code error, std::size_t) {
        done(error, error ? 0 : reported);
    });
}

} // namespace vexcore
