#include "engine/rust_core.h"

#include "engine/core_library_locator.h"

#include <QDir>

namespace solvane::engine {

RustCore &RustCore::instance()
{
    static RustCore core(RustFfiBindings::instance());
    return core;
}

RustCore::RustCore(RustFfiBindings &bindings)
    : m_bindings(bindings)
{
}

bool RustCore::ensureCoreReady()
{
    if (m_runtimeReady)
        return true;
    if (!m_bindings.initialize()) {
        m_lastError = QStringLiteral("Failed to load Rust core library");
        return false;
    }
    const QString dataDir = coreDataDirectory(m_bindings.locations());
    m_coreLogPath = QDir::cleanPath(dataDir + QStringLiteral("/logs/vexcore.log"));
    if (m_bindings.init(dataDir) != 0) {
        m_lastError = QStringLiteral("Rust runtime initialization failed");
        return false;
    }
    m_bindings.coreVersion();
    m_runtimeReady = true;
    return true;
}

} // namespace solvane::engine
