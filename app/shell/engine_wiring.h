#pragma once

namespace solvane::engine {
class ProxyCoreService;
class RustCore;
} // namespace solvane::engine

namespace solvane::shell {

// Hands the engine what it needs of the rest of the application: the desktop's
// system proxy, crash records (while the settings allow them), the account's
// Skein configuration from the panel cache, the latency test's HTTP port and the
// tunnel mode chosen in the settings. Called once at start-up, before the core is used.
void wireEngine();
void wireEngine(engine::RustCore &core, engine::ProxyCoreService &coreService);

} // namespace solvane::shell
