#include "tls_stream.h"

#include "test_settings.h"

#include <asio/ssl/host_name_verification.hpp>
#include <asio/write.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <climits>

#include <map>
#include <mutex>
#include <optional>

namespace vexcore {
namespace {

std::shared_ptr<asio::ssl::context> makeContext(bool verify, const std::optional<std::string> &extraCa)
{
    auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
    context->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2
                         | asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1
                         | asio::ssl::context::no_tlsv1_1);
    if (!verify) {
        context->set_verify_mode(asio::ssl::verify_none);
        return context;
    }
    context->set_default_verify_paths();
    if (extraCa)
        context->load_verify_file(*extraCa);
    context->set_verify_mode(asio::ssl::verify_peer);
    return context;
}

// Loading the system's roots takes tens of milliseconds, far too long for
// every connection: each kind of context is made once and shared (OpenSSL
// lets connections on any thread share one). The server name is checked per
// connection.
std::shared_ptr<asio::ssl::context> sharedContext(bool verify)
{
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<asio::ssl::context>> contexts;
    const auto extraCa = verify ? testSetting("VEXCORE_TEST_CA_FILE") : std::nullopt;
    const std::string key = verify ? "verify:" + extraCa.value_or("") : "insecure";
    const std::lock_guard lock(mutex);
    auto &context = contexts[key];
    if (!context)
        context = makeContext(verify, extraCa);
    return context;
}

std::string alpnWire(const std::vector<std::string> &protocols)
{
    std::string wire;
    for (const std::string &protocol : protocols) {
        if (protocol.size() > 255)
            continue;
        wire += static_cast<char>(protocol.size());
        wire += protocol;
    }
    return wire;
}

} // namespace

TlsStream::TlsStream(tcp::socket socket, const TlsOptions &options, const std::string &server)
    : m_context(sharedContext(!options.allowInsecure))
    , m_stream(std::move(socket), *m_context)
{
    std::error_code ignored;
    m_stream.lowest_layer().set_option(tcp::no_delay(true), ignored);
    const std::string serverName = options.serverName.empty() ? server : options.serverName;
    if (!options.allowInsecure)
        m_stream.set_verify_callback(asio::ssl::host_name_verification(serverName));
    std::error_code notAnAddress;
    asio::ip::make_address(serverName, notAnAddress);
    if (notAnAddress)
        SSL_set_tlsext_host_name(m_stream.native_handle(), serverName.c_str());
    const std::string alpn = alpnWire(options.alpn);
    if (!alpn.empty())
        SSL_set_alpn_protos(m_stream.native_handle(), reinterpret_cast<const unsigned char *>(alpn.data()),
                            static_cast<unsigned>(alpn.size()));
}

void TlsStream::handshake(std::function<void(std::error_code)> done)
{
    m_stream.async_handshake(asio::ssl::stream_base::client, std::move(done));
}

void TlsStream::readSome(asio::mutable_buffer buffer, IoHandler done)
{
    m_stream.async_read_some(buffer, [this, buffer, done = std::move(done)](std::error_code error, std::size_t size) {
        // A peer that closes without close_notify ends the stream all the same.
        if (error == asio::ssl::error::stream_truncated)
            error = asio::error::eof;
        if (!error)
            size += readBuffered(buffer + size);
        done(error, size);
    });
}

std::size_t TlsStream::readBuffered(asio::mutable_buffer buffer)
{
    // One socket read often brings many records (servers that write small
    // frames send one record each), but a TLS read hands out one record at a
    // time: the rest, already here, is decrypted now rather than one relay
    // round each. Whatever ends this (no whole record left, close_notify, an
    // error) stays in the session for the next read to meet.
    SSL *ssl = m_stream.native_handle();
    std::size_t taken = 0;
    while (taken < buffer.size()) {
        const int got = SSL_read(ssl, static_cast<char *>(buffer.data()) + taken,
                                 static_cast<int>(std::min<std::size_t>(buffer.size() - taken, INT_MAX)));
        if (got <= 0)
            break;
        taken += static_cast<std::size_t>(got);
    }
    ERR_clear_error();
    return taken;
}

void TlsStream::write(asio::const_buffer buffer, IoHandler done) { asio::async_write(m_stream, buffer, std::move(done)); }

void TlsStream::close()
{
    std::error_code ignored;
    m_stream.lowest_layer().close(ignored);
}

} // namespace vexcore
