/*
 * Builds a connection through a node layer by layer: a TCP connection, optional TLS, optional
 * WebSocket, then the protocol's own stream. Each step wraps the current stream in a new layer and
 * stores it back in the same member, so that member is the outermost layer so far. The steps are
 * chained by completion handlers, while one timer runs beside them for the whole dial. Whichever
 * ends first, the last step, a failure or the timer, settles the attempt and reports the result
 * once.
 */
#include "node_dialer.h"

#include "shadowsocks_stream.h"
#include "tcp_stream.h"
#include "tls_stream.h"
#include "trojan_stream.h"
#include "vless_stream.h"
#include "vmess_stream.h"
#include "websocket_stream.h"

#include <asio/steady_timer.hpp>

#include <memory>

namespace vexcore {
namespace {

using Step = std::function<void(std::error_code)>;

// One dial: its steps run in turn, each on the stream the one before built.
struct DialAttempt : std::enable_shared_from_this<DialAttempt> {
    DialAttempt(const asio::any_io_executor &executor, const NodeOutbound &node)
        : executor(executor)
        , node(node)
        , timer(executor)
    {
    }

    void finish(std::error_code error)
    {
        // The timer and a step can both try to end the dial, and the first wins. The flag is
        // needed besides timer.cancel(), as a timer handler already queued still runs with no
        // error.
        if (finished)
            return;
        finished = true;
        timer.cancel();
        if (error) {
            if (stream)
                stream->close();
            done(error, nullptr);
            return;
        }
        done(error, std::move(stream));
    }

    // Runs next unless the attempt has ended (timed out) meanwhile.
    Step then(std::function<void()> next)
    {
        // Holding self keeps the attempt alive while a layer works, which is why the next steps
        // may capture a bare this.
        return [self = shared_from_this(), next = std::move(next)](std::error_code error) {
            if (self->finished)
                return;
            if (error)
                self->finish(error);
            else
                next();
        };
    }

    void securePlainConnection(tcp::socket socket)
    {
        if (!node.tls.enabled) {
            stream = std::make_shared<TcpStream>(std::move(socket));
            upgradeToWebSocket();
            return;
        }
        auto tls = std::make_shared<TlsStream>(std::move(socket), node.tls, node.server);
        // Stored before the handshake starts, so a timeout during it finds the stream in finish
        // and closes it.
        stream = tls;
        tls->handshake(then([this] { upgradeToWebSocket(); }));
    }

    void upgradeToWebSocket()
    {
        if (!node.webSocket.enabled) {
            speakProtocol();
            return;
        }
        std::string host = node.webSocket.host;
        // The configured host comes first, then the TLS server name if TLS is on, then the
        // server's address. With TLS off a configured server name is passed over.
        if (host.empty())
            host = node.tls.enabled && !node.tls.serverName.empty() ? node.tls.serverName : node.server;
        auto ws = std::make_shared<WebSocketStream>(stream, host, node.webSocket.path);
        stream = ws;
        ws->open(then([this] { speakProtocol(); }));
    }

    template<typename Protocol, typename... Secret>
    void open(const Secret &...secret)
    {
        // The new layer takes the current stream as its inner one, so it must be built before
        // stream is overwritten.
        auto protocol = std::make_shared<Protocol>(stream, secret...);
        stream = protocol;
        protocol->open(host, port, then([this] { finish({}); }));
    }

    void speakProtocol()
    {
        switch (node.protocol) {
        case NodeProtocol::Shadowsocks:
            open<ShadowsocksStream>(node.ssCipher, node.password);
            return;
        case NodeProtocol::Trojan:
            open<TrojanStream>(executor, node.password);
            return;
        case NodeProtocol::Vless:
            open<VlessStream>(node.id);
            return;
        case NodeProtocol::Vmess:
            open<VmessStream>(node.id, node.vmessCipher);
            return;
        }
    }

    asio::any_io_executor executor;
    // A copy, since the dial goes on after dialThroughNode has returned and the caller's reference
    // may be gone.
    NodeOutbound node;
    std::string host;
    std::uint16_t port = 0;
    asio::steady_timer timer;
    ByteStreamPtr stream;
    DialHandler done;
    bool finished = false;
};

} // namespace

void dialThroughNode(const asio::any_io_executor &executor, const NodeOutbound &node, const std::string &host,
                     std::uint16_t port, std::chrono::milliseconds limit, DialHandler done)
{
    auto attempt = std::make_shared<DialAttempt>(executor, node);
    attempt->host = host;
    attempt->port = port;
    attempt->done = std::move(done);
    // This limit spans the whole dial, not each step: with 10 seconds, a TCP connection that takes
    // 4 leaves 6 for all the layers above it.
    attempt->timer.expires_after(limit);
    attempt->timer.async_wait([attempt](std::error_code error) {
        if (!error)
            attempt->finish(asio::error::timed_out);
    });
    connectUpstream(executor, node.server, node.port, limit, [attempt](std::error_code error, tcp::socket socket) {
        if (attempt->finished)
            return;
        if (error) {
            attempt->finish(error);
            return;
        }
        attempt->securePlainConnection(std::move(socket));
    });
}

} // namespace vexcore
