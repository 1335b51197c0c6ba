#pragma once

#include "layered_stream.h"

namespace vexcore {

// Trojan: the password's SHA-224 in hex and the destination ahead of the
// client's bytes, then the bytes as they are (inside TLS).
class TrojanStream : public LayeredStream {
public:
    TrojanStream(ByteStreamPtr inner, const std::string &password);

    void open(const std::string &host, std::uint16_t port, std::function<void(std::error_code)> done);

    void readSome(asio::mutable_buffer buffer, IoHandler done) override { m_inner->readSome(buffer, std::move(done)); }
    void write(asio::const_buffer buffer, IoHandler done) override { m_inner->write(buffer, std::move(done)); }

private:
    std::string m_passwordHash;
};

} // namespace vexcore
