/*
 * Adapts an asio TCP socket to the byte stream interface: a read hands over whatever has arrived,
 * while a write finishes only once the whole buffer is sent or an error occurs.
 */
#include "tcp_stream.h"

#include <asio/write.hpp>

namespace vexcore {

TcpStream::TcpStream(tcp::socket socket)
    : m_socket(std::move(socket))
{
    std::error_code ignored;
    m_socket.set_option(tcp::no_delay(true), ignored);
}

void TcpStream::readSome(asio::mutable_buffer buffer, IoHandler done) { m_socket.async_read_some(buffer, std::move(done)); }

void TcpStream::write(asio::const_buffer buffer, IoHandler done) { asio::async_write(m_socket, buffer, std::move(done)); }

void TcpStream::shutdownSend()
{
    std::error_code ignored;
    m_socket.shutdown(tcp::socket::shutdown_send, ignored);
}

void TcpStream::close()
{
    // Closing twice does no harm: the error is dropped.
    std::error_code ignored;
    m_socket.close(ignored);
}

} // namespace vexcore
