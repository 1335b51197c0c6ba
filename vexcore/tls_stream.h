#pragma once

#include "byte_stream.h"
#include "node_outbound.h"
#include "upstream_connector.h"

#include <asio/ssl/context.hpp>
#include <asio/ssl/stream.hpp>

#include <memory>

namespace vexcore {

// TLS to a node over an open TCP connection: the node's certificate chain is
// checked against the system roots and the server name unless the outbound
// allows an insecure connection.
class TlsStream : public ByteStream {
public:
    TlsStream(tcp::socket socket, const TlsOptions &options, const std::string &server);

    void handshake(std::function<void(std::error_code)> done);

    void readSome(asio::mutable_buffer buffer, IoHandler done) override;
    void write(asio::const_buffer buffer, IoHandler done) override;
    // TLS has no half close: the end of the request is not passed on.
    void shutdownSend() override {}
    void close() override;

private:
    // Decrypts records already received, without waiting; the bytes it took.
    std::size_t readBuffered(asio::mutable_buffer buffer);

    std::shared_ptr<asio::ssl::context> m_context;
    asio::ssl::stream<tcp::socket> m_stream;
};

} // namespace vexcore
