#pragma once

#include "engine/rust_core.h"
#include "engine/stats_poll_timing.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace solvane::engine {

// The facade through which the rest of the application reaches the core. On
// the desktop it refuses the TUN tunnel mode.
class ProxyCoreService {
public:
    static constexpr const char *kTunRefusalText =
        "Desktop TUN mode is currently only available on Windows. Switch to System Proxy mode.";

    // The tunnel mode chosen in the settings.
    using TunnelModeReader = std::function<TunnelMode()>;

    static ProxyCoreService &instance();

    ProxyCoreService(RustCore &core, const StatsPollTiming &timing);

    QCoro::Task<bool> connectProxy(ProxyNode node, RouteMode routeMode);
    QCoro::Task<bool> disconnectProxy();
    bool isCoreConnected() const { return m_core.isConnected(); }
    TrafficRates queryTrafficRates() { return m_core.sampleTrafficRates(); }
    TrafficTotals queryTrafficTotals() { return m_core.trafficTotals(); }
    QCoro::Task<> recoverDesktopProxyState();
    std::optional<QString> queryAccessLog() { return m_core.queryAccessLog(); }
    TunnelStateStream &tunnelStateStream() { return m_core.tunnelState(); }
    std::optional<QString> lastError() const { return m_core.lastError(); }
    const StatsPollTiming &statsPollTiming() const { return m_timing; }

    // Sets the refusal text as the last error and answers it.
    QString rejectDesktopTun();

    // Where the tunnel mode of the settings is read; the system proxy mode until
    // start-up installs the settings' reader.
    void setTunnelModeReader(TunnelModeReader reader) { m_tunnelMode = std::move(reader); }

private:
    RustCore &m_core;
    const StatsPollTiming &m_timing;
    TunnelModeReader m_tunnelMode;
};

} // namespace solvane::engine
