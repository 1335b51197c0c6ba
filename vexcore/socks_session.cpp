#include "socks_session.h"

#include "tcp_stream.h"

#include <asio/read.hpp>
#include <asio/write.hpp>

#include <algorithm>

namespace vexcore {
namespace {

constexpr std::uint8_t kVersion = 5;
constexpr std::uint8_t kMethodNoAuth = 0x00;
constexpr std::uint8_t kMethodNone = 0xFF;
constexpr std::uint8_t kCommandConnect = 1;
constexpr std::uint8_t kAddressIPv4 = 1;
constexpr std::uint8_t kAddressDomain = 3;
constexpr std::uint8_t kAddressIPv6 = 4;

// Reply codes.
constexpr std::uint8_t kSucceeded = 0;
constexpr std::uint8_t kGeneralFailure = 1;
constexpr std::uint8_t kNotAllowed = 2;
constexpr std::uint8_t kNetworkUnreachable = 3;
constexpr std::uint8_t kHostUnreachable = 4;
constexpr std::uint8_t kConnectionRefused = 5;
constexpr std::uint8_t kCommandNotSupported = 7;
constexpr std::uint8_t kAddressNotSupported = 8;

std::uint8_t replyCodeFor(std::error_code error)
{
    if (error == asio::error::connection_refused)
        return kConnectionRefused;
    if (error == asio::error::network_unreachable)
        return kNetworkUnreachable;
    if (error == asio::error::host_unreachable || error == asio::error::timed_out
        || error == asio::error::host_not_found || error == asio::error::host_not_found_try_again)
        return kHostUnreachable;
    return kGeneralFailure;
}

std::uint16_t portAt(const std::uint8_t *bytes) { return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]); }

} // namespace

void SocksSession::start()
{
    armHandshakeLimit(shared_from_this());
    auto self = shared_from_this();
    asio::async_read(m_client, asio::buffer(m_buffer.data(), 2), [self](std::error_code error, std::size_t) {
        if (error || self->m_buffer[0] != kVersion) {
            self->closeClient();
            return;
        }
        self->readMethods(self->m_buffer[1]);
    });
}

void SocksSession::readMethods(std::size_t count)
{
    auto self = shared_from_this();
    asio::async_read(m_client, asio::buffer(m_buffer.data(), count), [self, count](std::error_code error, std::size_t) {
        if (error) {
            self->closeClient();
            return;
        }
        const auto end = self->m_buffer.begin() + static_cast<std::ptrdiff_t>(count);
        const bool noAuth = std::find(self->m_buffer.begin(), end, kMethodNoAuth) != end;
        self->m_buffer[0] = kVersion;
        self->m_buffer[1] = noAuth ? kMethodNoAuth : kMethodNone;
        asio::async_write(self->m_client, asio::buffer(self->m_buffer.data(), 2),
                          [self, noAuth](std::error_code writeError, std::size_t) {
                              if (writeError || !noAuth) {
                                  self->closeClient();
                                  return;
                              }
                              self->readRequest();
                          });
    });
}

void SocksSession::readRequest()
{
    auto self = shared_from_this();
    asio::async_read(m_client, asio::buffer(m_buffer.data(), 4), [self](std::error_code error, std::size_t) {
        if (error || self->m_buffer[0] != kVersion) {
            self->closeClient();
            return;
        }
        // The whole request is read before any answer, so that no unread
        // bytes turn the close into a reset that swallows the reply.
        self->m_command = self->m_buffer[1];
        self->readAddress(self->m_buffer[3]);
    });
}

void SocksSession::readAddress(std::uint8_t addressType)
{
    auto self = shared_from_this();
    if (addressType == kAddressDomain) {
        asio::async_read(m_client, asio::buffer(m_buffer.data(), 1), [self](std::error_code error, std::size_t) {
            if (error || self->m_buffer[0] == 0) {
                self->closeClient();
                return;
            }
            self->readDomain(self->m_buffer[0]);
        });
        return;
    }
    if (addressType != kAddressIPv4 && addressType != kAddressIPv6) {
        replyAndClose(kAddressNotSupported);
        return;
    }
    const std::size_t addressSize = addressType == kAddressIPv4 ? 4 : 16;
    asio::async_read(m_client, asio::buffer(m_buffer.data(), addressSize + 2),
                     [self, addressSize](std::error_code error, std::size_t) {
                         if (error) {
                             self->closeClient();
                             return;
                         }
                         const std::uint8_t *bytes = self->m_buffer.data();
                         std::string host;
                         if (addressSize == 4) {
                             asio::ip::address_v4::bytes_type raw;
                             std::copy_n(bytes, raw.size(), raw.begin());
                             host = asio::ip::address_v4(raw).to_string();
                         } else {
                             asio::ip::address_v6::bytes_type raw;
                             std::copy_n(bytes, raw.size(), raw.begin());
                             host = asio::ip::address_v6(raw).to_string();
                         }
                         self->connectTo(std::move(host), portAt(bytes + addressSize));
                     });
}

void SocksSession::readDomain(std::size_t length)
{
    auto self = shared_from_this();
    asio::async_read(m_client, asio::buffer(m_buffer.data(), length + 2),
                     [self, length](std::error_code error, std::size_t) {
                         if (error) {
                             self->closeClient();
                             return;
                         }
                         std::string host(reinterpret_cast<const char *>(self->m_buffer.data()), length);
                         self->connectTo(std::move(host), portAt(self->m_buffer.data() + length));
                     });
}

void SocksSession::connectTo(std::string host, std::uint16_t port)
{
    requestComplete();
    if (m_command != kCommandConnect) {
        replyAndClose(kCommandNotSupported);
        return;
    }
    auto self = shared_from_this();
    dispatch(self, host, port, [self](Outcome outcome, std::error_code error, ByteStreamPtr upstream) {
        switch (outcome) {
        case Outcome::Blocked:
            self->replyAndClose(kNotAllowed);
            break;
        case Outcome::Failed:
            self->replyAndClose(replyCodeFor(error));
            break;
        case Outcome::Connected:
            self->replyConnected(std::move(upstream));
            break;
        }
    });
}

void SocksSession::replyAndClose(std::uint8_t code)
{
    static constexpr std::size_t kReplySize = 10;
    m_buffer.fill(0);
    m_buffer[0] = kVersion;
    m_buffer[1] = code;
    m_buffer[3] = kAddressIPv4;
    auto self = shared_from_this();
    asio::async_write(m_client, asio::buffer(m_buffer.data(), kReplySize),
                      [self](std::error_code, std::size_t) { self->closeClient(); });
}

void SocksSession::replyConnected(ByteStreamPtr upstream)
{
    // The bound address is known for a direct connection only; through a node
    // the reply carries zeros.
    std::error_code error = asio::error::address_family_not_supported;
    tcp::endpoint bound;
    if (auto *direct = dynamic_cast<TcpStream *>(upstream.get()))
        bound = direct->socket().local_endpoint(error);
    std::size_t size = 0;
    m_buffer[size++] = kVersion;
    m_buffer[size++] = kSucceeded;
    m_buffer[size++] = 0;
    if (!error && bound.address().is_v6()) {
        m_buffer[size++] = kAddressIPv6;
        const auto raw = bound.address().to_v6().to_bytes();
        size = static_cast<std::size_t>(std::copy(raw.begin(), raw.end(), m_buffer.begin() + size) - m_buffer.begin());
    } else {
        m_buffer[size++] = kAddressIPv4;
        const auto raw = error ? asio::ip::address_v4::bytes_type{} : bound.address().to_v4().to_bytes();
        size = static_cast<std::size_t>(std::copy(raw.begin(), raw.end(), m_buffer.begin() + size) - m_buffer.begin());
    }
    const std::uint16_t port = error ? 0 : bound.port();
    m_buffer[size++] = static_cast<std::uint8_t>(port >> 8);
    m_buffer[size++] = static_cast<std::uint8_t>(port & 0xFF);

    auto self = shared_from_this();
    asio::async_write(m_client, asio::buffer(m_buffer.data(), size),
                      [self, upstream = std::move(upstream)](std::error_code writeError, std::size_t) mutable {
                          if (writeError) {
                              upstream->close();
                              self->closeClient();
                              return;
                          }
                          self->relayTo(std::move(upstream), {});
                      });
}

} // namespace vexcore
