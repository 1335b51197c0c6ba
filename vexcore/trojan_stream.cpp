/*
 * Puts the Trojan request header in front of the client's bytes. open() only builds it; the first
 * write() carries it together with the payload, or, if a read was started and no write follows
 * within kHeaderWait, a timer sends it alone. After open(), a non-empty m_header means the header
 * is still unsent. A write that arrives during the lone send is parked in m_afterHeader.
 */
#include "trojan_stream.h"

#include "digest.h"
#include "target_address.h"

namespace vexcore {
namespace {

constexpr char kCommandConnect = 0x01;
const std::string kLineEnd = "\r\n";

} // namespace

TrojanStream::TrojanStream(ByteStreamPtr inner, asio::any_io_executor executor, const std::string &password)
    : LayeredStream(std::move(inner))
    , m_passwordHash(hexText(sha224(password)))
    , m_headerTimer(std::move(executor))
{
}

void TrojanStream::open(const std::string &host, std::uint16_t port, std::function<void(std::error_code)> done)
{
    m_header = m_passwordHash + kLineEnd + kCommandConnect + socksAddress(host, port) + kLineEnd;
    done({});
}

void TrojanStream::readSome(asio::mutable_buffer buffer, IoHandler done)
{
    if (!m_header.empty() && !m_headerTimerArmed) {
        m_headerTimerArmed = true;
        m_headerTimer.expires_after(kHeaderWait);
        // The weak pointer lets the stream be destroyed while the timer is pending.
        m_headerTimer.async_wait([weak = weak_from_this()](std::error_code error) {
            const auto self = weak.lock();
            // An expiry already queued when cancel() is called still arrives without an error, so
            // the header is checked again.
            if (!error && self && !self->m_header.empty())
                self->sendHeaderAlone();
        });
    }
    m_inner->readSome(buffer, std::move(done));
}

void TrojanStream::write(asio::const_buffer buffer, IoHandler done)
{
    if (m_headerWriting) {
        // There is one slot, so the caller may have only one write outstanding, and its buffer
        // must stay valid until done runs.
        m_afterHeader = [this, buffer, done = std::move(done)]() mutable { m_inner->write(buffer, std::move(done)); };
        return;
    }
    if (m_header.empty()) {
        m_inner->write(buffer, std::move(done));
        return;
    }
    m_headerTimer.cancel();
    auto bytes = std::make_shared<std::string>(std::move(m_header));
    // A moved-from string has no guaranteed content, and emptiness is what marks the header as
    // sent.
    m_header.clear();
    bytes->append(static_cast<const char *>(buffer.data()), buffer.size());
    writeInner(std::move(bytes), buffer.size(), std::move(done));
}

void TrojanStream::sendHeaderAlone()
{
    m_headerWriting = true;
    auto bytes = std::make_shared<std::string>(std::move(m_header));
    m_header.clear();
    m_inner->write(asio::buffer(*bytes), [self = shared_from_this(), bytes](std::error_code error, std::size_t) {
        // A header that did not go ends the stream: its reads and writes fail.
        if (error)
            self->m_inner->close();
        self->m_headerWriting = false;
        if (auto next = std::move(self->m_afterHeader)) {
            self->m_afterHeader = nullptr;
            next();
        }
    });
}

void TrojanStream::close()
{
    m_headerTimer.cancel();
    LayeredStream::close();
}

} // namespace vexcore
