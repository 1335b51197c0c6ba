/*
 * Speaks VLESS over an inner stream. open() sends the request header, after which writes pass
 * through unframed. The first read collects the server's answer and strips it; later reads hand
 * out any decoded leftovers and then go straight to the inner stream.
 */
#include "vless_stream.h"

#include "target_address.h"

#include <asio/error.hpp>

namespace vexcore {
namespace {

constexpr char kVersion = 0;
constexpr char kNoAddons = 0;
constexpr char kCommandTcp = 0x01;

} // namespace

VlessStream::VlessStream(ByteStreamPtr inner, const std::array<std::uint8_t, 16> &id)
    : LayeredStream(std::move(inner))
    , m_id(id)
{
}

void VlessStream::open(const std::string &host, std::uint16_t port, std::function<void(std::error_code)> done)
{
    auto header = std::make_shared<std::string>(1, kVersion);
    header->append(reinterpret_cast<const char *>(m_id.data()), m_id.size());
    *header += kNoAddons;
    *header += kCommandTcp;
    *header += vAddress(host, port);
    writeInner(header, 0, [done = std::move(done)](std::error_code error, std::size_t) { done(error); });
}

void VlessStream::readSome(asio::mutable_buffer buffer, IoHandler done)
{
    // Leftovers come first, or the stream's bytes would be handed on out of order.
    if (deliverDecoded(buffer, done))
        return;
    if (m_answerRead) {
        m_inner->readSome(buffer, std::move(done));
        return;
    }
    // Two bytes are enough to learn the version and the length of the add-ons.
    fill(2, [this, buffer, done = std::move(done)](std::error_code error) mutable {
        if (error) {
            done(error, 0);
            return;
        }
        if (input()[0] != kVersion) {
            done(asio::error::connection_aborted, 0);
            return;
        }
        // The second byte gives the add-ons' length: 0 makes the answer 2 bytes long, 255 makes it
        // 257.
        const std::size_t answerSize = 2 + input()[1];
        fill(answerSize, [this, buffer, answerSize, done = std::move(done)](std::error_code addonError) mutable {
            if (addonError) {
                done(addonError, 0);
                return;
            }
            consume(answerSize);
            m_answerRead = true;
            // Bytes that came with the answer are the first of the stream.
            m_decoded.assign(reinterpret_cast<const char *>(input()), inputSize());
            consume(inputSize());
            // Without leftovers the caller's read is still unanswered, so it goes on to the inner
            // stream.
            if (!deliverDecoded(buffer, done))
                m_inner->readSome(buffer, std::move(done));
        });
    });
}

} // namespace vexcore
