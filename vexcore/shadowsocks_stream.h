#pragma once

#include "aead_cipher.h"
#include "layered_stream.h"
#include "node_outbound.h"

#include <memory>
#include <optional>

namespace vexcore {

// Shadowsocks AEAD: a salt per direction, a subkey from it, and chunks of a
// sealed length and a sealed payload.
class ShadowsocksStream : public LayeredStream {
public:
    static constexpr std::size_t kMaxPayload = 0x3FFF;

    ShadowsocksStream(ByteStreamPtr inner, ShadowsocksCipher cipher, const std::string &password);

    // Sends the salt and the destination; the stream is usable at once after.
    void open(const std::string &host, std::uint16_t port, std::function<void(std::error_code)> done);

    void write(asio::const_buffer buffer, IoHandler done) override;

protected:
    Frame nextFrame() override;
    bool takePayload(std::uint8_t *out) override;

private:
    std::string seal(const std::uint8_t *data, std::size_t size);

    AeadCipher::Algorithm m_algorithm;
    std::string m_masterKey;
    std::unique_ptr<AeadCipher> m_sealer;
    std::unique_ptr<AeadCipher> m_opener;
    CountingNonce m_sealNonce;
    CountingNonce m_openNonce;
    // The opened length of the chunk whose payload has not arrived whole yet.
    std::optional<std::size_t> m_payloadSize;
};

// The master key of a password: MD5 rounds until size bytes.
std::string passwordKey(const std::string &password, std::size_t size);

} // namespace vexcore
