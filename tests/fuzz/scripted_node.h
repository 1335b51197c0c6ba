#pragma once

// A node's side of a connection played from a fuzz input: the core's stream
// under test reads the node's bytes in pieces of the size the input picks,
// each read completing on the next turn of the I/O loop as a socket's would.

#include "byte_stream.h"

#include <asio/error.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace vexcore::fuzz {

class ScriptedNode : public ByteStream {
public:
    ScriptedNode(asio::io_context &io, std::string bytes, std::size_t pieceSize)
        : m_io(io)
        , m_bytes(std::move(bytes))
        , m_pieceSize(std::max<std::size_t>(pieceSize, 1))
    {
    }

    void readSome(asio::mutable_buffer buffer, IoHandler done) override
    {
        if (m_closed) {
            complete(std::move(done), asio::error::operation_aborted, 0);
            return;
        }
        if (m_at == m_bytes.size()) {
            complete(std::move(done), asio::error::eof, 0);
            return;
        }
        const std::size_t size = std::min({m_pieceSize, m_bytes.size() - m_at, buffer.size()});
        std::memcpy(buffer.data(), m_bytes.data() + m_at, size);
        m_at += size;
        complete(std::move(done), {}, size);
    }

    void write(asio::const_buffer buffer, IoHandler done) override
    {
        m_written.append(static_cast<const char *>(buffer.data()), buffer.size());
        complete(std::move(done), m_closed ? std::error_code(asio::error::operation_aborted) : std::error_code(),
                 buffer.size());
    }

    void shutdownSend() override {}
    void close() override { m_closed = true; }

    // Sets the node's bytes, for a node whose answer depends on the request.
    void play(std::string bytes)
    {
        m_bytes = std::move(bytes);
        m_at = 0;
    }

    // What the stream under test sent to the node.
    const std::string &written() const { return m_written; }

private:
    void complete(IoHandler done, std::error_code error, std::size_t size)
    {
        asio::post(m_io, [done = std::move(done), error, size] { done(error, size); });
    }

    asio::io_context &m_io;
    std::string m_bytes;
    std::size_t m_pieceSize;
    std::size_t m_at = 0;
    std::string m_written;
    bool m_closed = false;
};

// Reads stream until it ends or fails, readSize bytes at most per read, and
// answers what it decoded. A read that succeeds hands over at least a byte.
// Each read starts on a turn of the loop of its own, as the relay's do once
// their write is done (a read may complete at once from what is buffered).
inline std::string readUntilEnd(asio::io_context &io, ByteStream &stream, std::size_t readSize)
{
    std::string decoded;
    std::string buffer(std::max<std::size_t>(readSize, 1), '\0');
    std::function<void()> next = [&] {
        stream.readSome(asio::buffer(buffer), [&](std::error_code error, std::size_t size) {
            if (error)
                return;
            if (size == 0 || size > buffer.size())
                std::abort();
            decoded.append(buffer.data(), size);
            asio::post(io, next);
        });
    };
    next();
    io.run();
    io.restart();
    return decoded;
}

// One io_context for every input of a run; left ready for the next.
inline asio::io_context &fuzzIo()
{
    static asio::io_context io;
    io.restart();
    return io;
}

} // namespace vexcore::fuzz
