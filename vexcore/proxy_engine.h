#pragma once

#include "core_config.h"
#include "core_log.h"
#include "inbound_session.h"
#include "kernel_pipe.h"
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
// connections they carry, served by one thread of its own. Whatever one
// connection's handlers throw ends that connection and is logged; the thread
// and the other connections carry on.
class ProxyEngine {
public:
    ProxyEngine(const CoreConfig &config, TrafficLedger &ledger, CoreLog &log,
                std::vector<InjectedFault> injectedFaults = {});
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
    void serve(Listener &listener, tcp::socket client, std::shared_ptr<SessionGuard> guard);
    void run();

    std::unique_ptr<asio::io_context> m_io;
    RouteMatcher m_router;
    PipePool m_pipes;
    SessionContext m_context;
    std::vector<std::unique_ptr<Listener>> m_listeners;
    std::thread m_thread;
    bool m_listening = false;
};

} // namespace vexcore
