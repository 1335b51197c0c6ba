#include "connection/system_route.h"

namespace solvane::connection {
namespace {

// Does nothing: stands in until a platform backend is registered.
class InertSystemRoute : public SystemRoute {
public:
    QCoro::Task<> setSystemRoute(bool, int) override { co_return; }
    QCoro::Task<bool> restoreSystemProxy(int) override { co_return false; }
    QCoro::Task<std::optional<util::Json>> loadProxyStateFile() override { co_return std::nullopt; }
    QCoro::Task<> disableProxyFromState(std::optional<util::Json>, int) override { co_return; }
    QCoro::Task<> clearProxyOwnership() override { co_return; }
};

SystemRoute *&installedRoute()
{
    static SystemRoute *route = nullptr;
    return route;
}

} // namespace

SystemRoute &SystemRoute::instance()
{
    static InertSystemRoute inert;
    return installedRoute() ? *installedRoute() : inert;
}

void SystemRoute::setInstance(SystemRoute *route) { installedRoute() = route; }

} // namespace solvane::connection
