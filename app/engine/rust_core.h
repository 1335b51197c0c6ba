#pragma once

#include "engine/rust_ffi_bindings.h"

#include <QString>

#include <optional>

namespace solvane::engine {

// Runs the native core for one node at a time.
class RustCore {
public:
    static RustCore &instance();

    explicit RustCore(RustFfiBindings &bindings);

    // Loads the library and prepares the core's runtime once per process;
    // false (with lastError set) when either fails.
    bool ensureCoreReady();

    bool isRuntimeReady() const { return m_runtimeReady; }
    std::optional<QString> coreLogPath() const { return m_coreLogPath; }
    std::optional<QString> lastError() const { return m_lastError; }
    RustFfiBindings &bindings() { return m_bindings; }

private:
    RustFfiBindings &m_bindings;
    bool m_runtimeReady = false;
    std::optional<QString> m_coreLogPath;
    std::optional<QString> m_lastError;
};

} // namespace solvane::engine
