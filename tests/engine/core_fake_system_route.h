/*
 * Stands in for the system proxy by appending one line of text to a shared list on every call,
 * then succeeding or throwing as the public flags say. Tests set the flags first and compare the
 * list afterwards, which checks the order of the steps as well as their arguments.
 */
#pragma once

#include "engine/system_route.h"

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace solvane::test {

// Records what the core lifecycle asks of the system proxy.
class FakeSystemRoute : public engine::SystemRoute {
public:

    QCoro::Task<> setSystemRoute(bool enable, int socksPort) override
    {
        calls << QStringLiteral("%1:%2").arg(enable ? QStringLiteral("on") : QStringLiteral("off")).arg(socksPort);
        // The call is already recorded, so a refused attempt stays visible. Switching off still
        // succeeds with the flag set, which lets an undo step run.
        if (enable && failEnable)
            throw std::runtime_error("networksetup is not available");
        co_return;
    }
    QCoro::Task<bool> restoreSystemProxy(int socksPort) override
    {
        calls << QStringLiteral("restore:%1").arg(socksPort);
        if (failRestore)
            throw std::runtime_error("Missing macOS SOCKS proxy services in snapshot");
        co_return true;
    }
    QCoro::Task<std::optional<util::Json>> loadProxyStateFile() override
    {
        calls << QStringLiteral("load");
        // Differs from the port callers pass, so a test can tell the two apart in the disable
        // line.
        co_return util::Json{{"socksPort", 21090}};
    }
    QCoro::Task<> disableProxyFromState(std::optional<util::Json> state, int socksPort) override
    {
        calls << QStringLiteral("disable:%1:%2").arg(state ? state->value("socksPort", 0) : 0).arg(socksPort);
        if (failFallback)
            throw std::runtime_error("disable failed");
        co_return;
    }
    QCoro::Task<> clearProxyOwnership() override
    {
        calls << QStringLiteral("clear");
        co_return;
    }

    QStringList calls;
    bool failEnable = false;
    bool failRestore = false;
    bool failFallback = false;
};

} // namespace solvane::test
