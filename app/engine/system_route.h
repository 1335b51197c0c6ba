#pragma once

#include "util/json.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace solvane::engine {

// What the core lifecycle needs of the system proxy: take the system SOCKS proxy
// over for a local port, and give it back as the user had it. The connection
// code implements it; start-up hands it to the core.
class SystemRoute {
public:
    virtual ~SystemRoute() = default;

    // enable: record the current settings, then point every service at
    // 127.0.0.1:socksPort (failures throw). disable: restore, or switch our
    // entries off; never throws.
    virtual QCoro::Task<> setSystemRoute(bool enable, int socksPort) = 0;
    // Puts back what the ownership state records; true when something was owned.
    virtual QCoro::Task<bool> restoreSystemProxy(int socksPort) = 0;
    // The ownership state file's object, or none.
    virtual QCoro::Task<std::optional<util::Json>> loadProxyStateFile() = 0;
    // Switches off the services that point at the local port of the state (or socksPort).
    virtual QCoro::Task<> disableProxyFromState(std::optional<util::Json> state, int socksPort) = 0;
    virtual QCoro::Task<> clearProxyOwnership() = 0;
};

} // namespace solvane::engine
