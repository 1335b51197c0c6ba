/*
 * Declares the plain TCP form of the byte stream, which owns its socket and lends it out by
 * reference through an accessor.
 */
#pragma once

#include "byte_stream.h"
#include "upstream_connector.h"

namespace vexcore {

// A TCP socket as a byte stream.
class TcpStream : public ByteStream {
public:
    explicit TcpStream(tcp::socket socket);

    void readSome(asio::mutable_buffer buffer, IoHandler done) override;
    void write(asio::const_buffer buffer, IoHandler done) override;
    void shutdownSend() override;
    void close() override;

    tcp::socket &socket() { return m_socket; }

private:
    tcp::socket m_socket;
};

} // namespace vexcore
