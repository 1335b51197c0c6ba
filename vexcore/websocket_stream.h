#pragma once

#include "layered_stream.h"

#include <cstdint>

namespace vexcore {

// The client side of a WebSocket: the upgrade request, then every write as one
// masked binary frame and every data frame's payload handed to reads.
class WebSocketStream : public LayeredStream {
public:
    // The largest data frame read; a larger one fails the stream before its
    // payload is awaited.
    static constexpr std::size_t kMaxFrameSize = 1 << 20;

    WebSocketStream(ByteStreamPtr inner, std::string host, std::string path);

    // The upgrade; fails unless the server answers 101.
    void open(std::function<void(std::error_code)> done);

    void write(asio::const_buffer buffer, IoHandler done) override;
    // A frame stream has no half close of its own.
    void shutdownSend() override {}

protected:
    Frame nextFrame() override;
    bool takePayload(std::uint8_t *out) override;

private:
    std::uint32_t nextMask();

    std::string m_host;
    std::string m_path;
    std::uint64_t m_maskState;
    // The data frame nextFrame found: its head size, payload size and masking.
    std::size_t m_frameHead = 0;
    std::size_t m_frameSize = 0;
    bool m_frameMasked = false;
    bool m_closed = false;
};

} // namespace vexcore
