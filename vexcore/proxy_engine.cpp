#include "proxy_engine.h"

#include "http_session.h"
#include "socks_session.h"

#include <asio/post.hpp>

#include <future>

namespace vexcore {

ProxyEngine::ProxyEngine(const CoreConfig &config, TrafficLedger &ledger)
    : m_io(std::make_unique<asio::io_context>(1))
    , m_router(config)
    , m_context{*m_io, m_router, ledger, config.timeouts}
{
    for (const InboundSpec &inbound : config.inbounds)
        m_listeners.push_back(std::make_unique<Listener>(Listener{inbound, tcp::acceptor(*m_io)}));
}

ProxyEngine::~ProxyEngine() { stop(); }

void ProxyEngine::bind(Listener &listener)
{
    const std::string where = listener.inbound.listen + ":" + std::to_string(listener.inbound.port);
    std::error_code error;
    const auto address = asio::ip::make_address(listener.inbound.listen, error);
    if (error)
        throw ListenError("cannot listen on " + where + ": not an address");
    const tcp::endpoint endpoint(address, listener.inbound.port);
    tcp::acceptor &acceptor = listener.acceptor;
    acceptor.open(endpoint.protocol(), error);
    if (!error)
        acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error)
        acceptor.bind(endpoint, error);
    if (!error)
        acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
        std::error_code ignored;
        acceptor.close(ignored);
        throw ListenError("cannot listen on " + where + ": " + error.message());
    }
}

void ProxyEngine::start()
{
    try {
        for (auto &listener : m_listeners)
            bind(*listener);
    } catch (const ListenError &) {
        for (auto &listener : m_listeners) {
            std::error_code ignored;
            listener->acceptor.close(ignored);
        }
        throw;
    }
    for (auto &listener : m_listeners)
        acceptNext(*listener);
    m_listening = true;
    m_thread = std::thread([io = m_io.get()] { io->run(); });
}

void ProxyEngine::acceptNext(Listener &listener)
{
    listener.acceptor.async_accept([this, &listener](std::error_code error, tcp::socket client) {
        if (error == asio::error::operation_aborted || !listener.acceptor.is_open())
            return;
        if (!error) {
            if (listener.inbound.kind == InboundKind::Socks)
                std::make_shared<SocksSession>(std::move(client), m_context)->start();
            else
                std::make_shared<HttpSession>(std::move(client), m_context)->start();
        }
        acceptNext(listener);
    });
}

void ProxyEngine::closeListeners()
{
    // Once the listeners are gone the thread may have run out of work and
    // ended; nothing would then run the posted job.
    if (!m_listening || !m_thread.joinable())
        return;
    m_listening = false;
    std::promise<void> closed;
    asio::post(*m_io, [this, &closed] {
        for (auto &listener : m_listeners) {
            std::error_code ignored;
            listener->acceptor.close(ignored);
        }
        closed.set_value();
    });
    closed.get_future().wait();
}

void ProxyEngine::stop()
{
    if (!m_io)
        return;
    m_io->stop();
    if (m_thread.joinable())
        m_thread.join();
    for (auto &listener : m_listeners) {
        std::error_code ignored;
        listener->acceptor.close(ignored);
    }
    m_listeners.clear();
    // Destroying the context destroys the handlers still waiting, and with
    // them the sessions and relays they keep alive: every connection closes.
    m_io.reset();
}

} // namespace vexcore
