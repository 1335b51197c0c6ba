#include "proxy_engine.h"

#include "http_session.h"
#include "socks_session.h"

#include <asio/post.hpp>

#include <csignal>
#include <future>

#include <pthread.h>

namespace vexcore {

ProxyEngine::ProxyEngine(const CoreConfig &config, TrafficLedger &ledger, CoreLog &log,
                         std::vector<InjectedFault> injectedFaults)
    : m_io(std::make_unique<asio::io_context>(1))
    , m_router(config)
    , m_context{m_router, ledger, m_pipes, log, config.timeouts, std::move(injectedFaults)}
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
    m_thread = std::thread([this] { run(); });
}

void ProxyEngine::run()
{
    // The relay splices into client sockets, and a splice into one whose peer
    // has gone raises SIGPIPE (it cannot be told not to, as a send can):
    // blocked on this thread the signal never ends the program, and the call
    // fails with EPIPE all the same.
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
    // Each connection's handlers catch what they throw (see GuardedExecutor);
    // this catches whatever is left, so nothing ends the thread but stop.
    for (;;) {
        try {
            m_io->run();
            return;
        } catch (const std::exception &error) {
            m_context.log.write(std::string("error: the proxy thread caught: ") + error.what());
        } catch (...) {
            m_context.log.write("error: the proxy thread caught an unknown error");
        }
    }
}

void ProxyEngine::acceptNext(Listener &listener)
{
    // Each connection gets a guard of its own, and every handler of the
    // connection runs through it, starting with its client socket's.
    auto guard = std::make_shared<SessionGuard>(m_context.log);
    listener.acceptor.async_accept(guardedExecutor(*m_io, guard), [this, &listener, guard](std::error_code error,
                                                                                           tcp::socket client) {
        if (error == asio::error::operation_aborted || !listener.acceptor.is_open())
            return;
        acceptNext(listener);
        if (!error)
            serve(listener, std::move(client), guard);
    });
}

void ProxyEngine::serve(Listener &listener, tcp::socket client, std::shared_ptr<SessionGuard> guard)
{
    try {
        if (listener.inbound.kind == InboundKind::Socks)
            std::make_shared<SocksSession>(std::move(client), m_context, std::move(guard))->start();
        else
            std::make_shared<HttpSession>(std::move(client), m_context, std::move(guard))->start();
    } catch (const std::exception &error) {
        m_context.log.write(std::string("error: a connection could not start: ") + error.what());
    }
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
