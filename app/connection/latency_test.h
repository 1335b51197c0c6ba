#pragma once

namespace solvane::connection {

// The process-wide latency service. So far it holds what the core lifecycle and
// the speed test share: the local HTTP proxy port of the running core, and
// whether the latency code has prepared the core's runtime.
class LatencyTest {
public:
    static constexpr int kDefaultHttpProxyPort = 21081;

    static LatencyTest &instance();

    int httpProxyPort() const { return m_httpProxyPort; }
    void setHttpProxyPort(int port) { m_httpProxyPort = port; }

    // False until the latency code has loaded the core and set up its runtime once.
    bool isFfiReady() const { return m_ffiReady; }
    void markFfiReady() { m_ffiReady = true; }

private:
    LatencyTest() = default;

    int m_httpProxyPort = kDefaultHttpProxyPort;
    bool m_ffiReady = false;
};

} // namespace solvane::connection
