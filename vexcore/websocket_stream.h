#pragma once

#include "layered_stream.h"

#include <cstdint>

namespace vexcore {

// The client side of a WebSocket: the upgrade request, then every write as one
// masked binary frame and every data frame's payload handed to reads.
class WebSocketStream : public LayeredStream {
public:
    WebSocketStream(ByteStreamPtr inner, std::string host, std::string path);

    // The upgrade; fails unless the server answers 101.
    void open(std::function<void(std::error_code)> done);

    void readSome(asio::mutable_buffer buffer, IoHandler done) override;
    void write(asio::const_buffer buffer, IoHandler done) override;
    // A frame stream has no half close of its own.
    void shutdownSend() override {}

private:
    void readFrame(asio::mutable_buffer buffer, IoHandler done);
    std::uint32_t nextMask();

    std::string m_host;
    std::string m_path;
    std::uint64_t m_maskState;
};

} // namespace vexcore
