#pragma once

#include "core_config.h"
#include "inbound_session.h"
#include "route_matcher.h"
#include "traffic_ledger.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vexcore {

class ListenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One running proxy: the inbound listeners of a configuration and the
// connections they carry, served by one thread of its own.
class ProxyEngine {
public:
    ProxyEngine(const CoreConfig &config, TrafficLedger &ledger);
    ~ProxyEngine();

    ProxyEngine(const ProxyEngine &) = delete;
    ProxyEngine &operator=(const ProxyEngine &) = delete;

    // Every listener is bound and listening when this returns; throws ListenError
    // (nothing left listening) when one cannot be.
    void start();
    // Closes the listeners and every connection; waits for the thread.
    void stop();
    // Closes the listeners only; the thread and open connections stay.
    void closeListeners();

private:
    struct Listener {
        InboundSpec inbound;
        tcp::acceptor acceptor;
    };

    void bind(Listener &listener);
    void acceptNext(Listener &listener);

    std::unique_ptr<asio::io_context> m_io;
    RouteMatcher m_router;
    SessionContext m_context;
    std::vector<std::unique_ptr<Listener>> m_listeners;
    std::thread m_thread;
    bool m_listening = false;
};

} // namespace vexcore
