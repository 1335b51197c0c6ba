#pragma once

#include "connection/displayed_latency.h"
#include "engine/share_links.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

namespace solvane::engine {
class RustFfiBindings;
}

namespace solvane::connection {

// A latency test that could not run: the core library or its runtime is not ready.
class LatencyUnavailableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The process-wide latency service: the local HTTP proxy port of the running
// core (the speed test sends through it), and node latency tests through the
// core's ping, run in a worker thread that opens the library the bindings
// loaded.
class LatencyTest {
public:
    static constexpr int kDefaultHttpProxyPort = 21081;
    static constexpr std::chrono::milliseconds kPingTimeout{5000};
    // What a node gets when its test failed.
    static constexpr int kFailedLatency = -1;

    // Told each answer as it arrives: the node's place in the tested list and
    // its new latency (kFailedLatency when the test failed).
    using ResultHandler = std::function<void(qsizetype index, int latencyMs)>;

    // Over the process-wide bindings.
    static LatencyTest &instance();

    explicit LatencyTest(engine::RustFfiBindings &bindings);
    LatencyTest(const LatencyTest &) = delete;
    LatencyTest &operator=(const LatencyTest &) = delete;

    int httpProxyPort() const { return m_httpProxyPort; }
    void setHttpProxyPort(int port) { m_httpProxyPort = port; }

    // False until ensureLatencyFfi has loaded the core and set up its runtime once.
    bool isFfiReady() const { return m_ffiReady; }
    bool ensureLatencyFfi();

    // Tests every node in list order; throws LatencyUnavailableError when the
    // core is not ready (no node is then changed). An empty list does nothing.
    QCoro::Task<> batchLatencyTest(engine::NodeList nodes, ResultHandler onResult);
    // The batch itself, in a worker; a node whose outbound cannot be built
    // fails alone.
    QCoro::Task<> runLatencyBatch(engine::NodeList nodes, ResultHandler onResult);

    // The node with the smallest displayed latency among the measured ones.
    static std::optional<engine::ProxyNode> bestNode(const engine::NodeList &nodes,
                                                     double multiplier = currentLatencyMultiplier());

private:
    engine::RustFfiBindings &m_bindings;
    int m_httpProxyPort = kDefaultHttpProxyPort;
    bool m_ffiReady = false;
    // Why the last ensureLatencyFfi failed.
    QString m_ffiFailure;
};

} // namespace solvane::connection
