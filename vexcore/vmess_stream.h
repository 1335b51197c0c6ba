#pragma once

#include "aead_cipher.h"
#include "layered_stream.h"
#include "node_outbound.h"

#include <array>
#include <memory>
#include <optional>

namespace vexcore {

// VMess with alter id 0: the request header sealed under keys derived from the
// user id (auth id, sealed length, sealed header), then the body as chunks of
// a plain length and a sealed payload; the server's sealed answer header
// precedes its body.
class VmessStream : public LayeredStream {
public:
    static constexpr std::size_t kMaxPayload = 8000;

    VmessStream(ByteStreamPtr inner, const std::array<std::uint8_t, 16> &id, VmessCipher cipher);

    void open(const std::string &host, std::uint16_t port, std::function<void(std::error_code)> done);

    void write(asio::const_buffer buffer, IoHandler done) override;

protected:
    Frame nextFrame() override;
    bool takePayload(std::uint8_t *out) override;

private:
    // A body direction: its cipher and the chunk counter its nonces carry.
    struct BodyCipher {
        BodyCipher(VmessCipher cipher, const std::string &key, const std::string &iv, bool encrypt);
        const std::uint8_t *nextNonce();

        std::unique_ptr<AeadCipher> aead;
        std::string iv;
        std::uint16_t count = 0;
        std::array<std::uint8_t, AeadCipher::kNonceSize> nonce{};
    };

    // Checks and drops the server's answer header once it is buffered whole;
    // otherwise what reading needs first.
    std::optional<Frame> takeAnswerHeader();

    std::string m_commandKey;
    VmessCipher m_cipher;
    std::string m_requestKey;
    std::string m_requestIv;
    std::uint8_t m_answerCheck = 0;
    std::unique_ptr<BodyCipher> m_sealer;
    std::unique_ptr<BodyCipher> m_opener;
    std::optional<std::size_t> m_answerSize;
    bool m_answerRead = false;
    bool m_ended = false;
};

// The nested HMAC-SHA256 key derivation of VMess AEAD.
std::string vmessKdf(const std::string &key, const std::vector<std::string> &path);

} // namespace vexcore
