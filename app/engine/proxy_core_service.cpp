/*
 * Puts a tunnel-mode check in front of the core. connectProxy refuses TUN before the core is
 * touched and leaves the reason in the core's last error, while the other calls pass straight
 * through.
 */
#include "engine/proxy_core_service.h"

namespace solvane::engine {

ProxyCoreService &ProxyCoreService::instance()
{
    static ProxyCoreService service(RustCore::instance(), StatsPollTiming::instance());
    return service;
}

ProxyCoreService::ProxyCoreService(RustCore &core, const StatsPollTiming &timing)
    : m_core(core)
    , m_timing(timing)
    , m_tunnelMode([] { return TunnelMode::systemProxy; })
{
}

QCoro::Task<bool> ProxyCoreService::connectProxy(ProxyNode node, RouteMode routeMode)
{
    // The reader runs at every attempt, so a changed setting counts from the next connect.
    if (m_tunnelMode() == TunnelMode::tun) {
        rejectDesktopTun();
        co_return false;
    }
    co_return co_await m_core.connect(std::move(node), routeMode);
}

QCoro::Task<bool> ProxyCoreService::disconnectProxy() { co_return co_await m_core.disconnect(); }

QCoro::Task<> ProxyCoreService::recoverDesktopProxyState() { co_await m_core.recoverDesktopProxy(); }

QString ProxyCoreService::rejectDesktopTun()
{
    const QString text = QString::fromLatin1(kTunRefusalText);
    m_core.setLastError(text);
    return text;
}

} // namespace solvane::engine
