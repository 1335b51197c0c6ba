#pragma once

#include <asio/buffer.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <system_error>

namespace vexcore {

using IoHandler = std::function<void(std::error_code, std::size_t)>;

// A bidirectional byte stream as the relay sees it: a plain socket, or a node
// connection whose protocol, TLS and WebSocket layers sit underneath. Every
// call is made on the stream's own io_context thread.
class ByteStream {
public:
    virtual ~ByteStream() = default;

    // Completes with at least one byte, or with an error (asio::error::eof at the end).
    virtual void readSome(asio::mutable_buffer buffer, IoHandler done) = 0;
    // Completes once every byte of buffer is written.
    virtual void write(asio::const_buffer buffer, IoHandler done) = 0;
    // Tells the far end no more bytes follow, where the layer can say so.
    virtual void shutdownSend() = 0;
    virtual void close() = 0;
};

using ByteStreamPtr = std::shared_ptr<ByteStream>;

} // namespace vexcore
