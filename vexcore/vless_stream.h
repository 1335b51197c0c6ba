#pragma once

#include "layered_stream.h"

#include <array>

namespace vexcore {

// VLESS version 0 without flow: the request header (user id, destination)
// ahead of the client's bytes; the server's answer starts with a version and
// its add-ons, dropped before the first byte is handed on.
class VlessStream : public LayeredStream {
public:
    VlessStream(ByteStreamPtr inner, const std::array<std::uint8_t, 16> &id);

    void open(const std::string &host, std::uint16_t port, std::function<void(std::error_code)> done);

    void readSome(asio::mutable_buffer buffer, IoHandler done) override;
    void write(asio::const_buffer buffer, IoHandler done) override { m_inner->write(buffer, std::move(done)); }

private:
    std::array<std::uint8_t, 16> m_id;
    bool m_answerRead = false;
};

} // namespace vexcore
