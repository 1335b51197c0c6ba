/*
 * Hands out the one system route in use: an installed override when there is one, otherwise a
 * lazily built SystemProxyManager that lives until exit.
 */
#include "connection/system_route.h"

#include "connection/system_proxy_manager.h"

namespace solvane::connection {
namespace {

SystemRoute *&installedRoute()
{
    static SystemRoute *route = nullptr;
    return route;
}

} // namespace

SystemRoute &SystemRoute::instance()
{
    static SystemProxyManager manager;
    return installedRoute() ? *installedRoute() : manager;
}

void SystemRoute::setInstance(SystemRoute *route) { installedRoute() = route; }

} // namespace solvane::connection
