#pragma once

#include "layered_stream.h"

#include <asio/any_io_executor.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <memory>

namespace vexcore {

// Trojan: the password's SHA-224 in hex and the destination ahead of the
// client's bytes, then the bytes as they are (inside TLS). The header waits
// for the client's first bytes so that both go in one TLS record.
class TrojanStream : public LayeredStream, public std::enable_shared_from_this<TrojanStream> {
public:
    // How long the header waits for the client's first bytes before it goes
    // alone: destinations that speak first are not kept waiting for ever.
    static constexpr std::chrono::milliseconds kHeaderWait{50};

    TrojanStream(ByteStreamPtr inner, asio::any_io_executor executor, const std::string &password);

    // Prepares the header; nothing is sent yet.
    void open(const std::string &host, std::uint16_t port, std::function<void(std::error_code)> done);

    void readSome(asio::mutable_buffer buffer, IoHandler done) override;
    void write(asio::const_buffer buffer, IoHandler done) override;
    void close() override;

private:
    void sendHeaderAlone();

    std::string m_passwordHash;
    std::string m_header; // until it is sent
    bool m_headerWriting = false;
    bool m_headerTimerArmed = false;
    asio::steady_timer m_headerTimer;
    // The client's first write, when it came while the header was going alone.
    std::function<void()> m_afterHeader;
};

} // namespace vexcore
