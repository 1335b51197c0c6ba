#include "shell/engine_wiring.h"

#include "connection/latency_test.h"
#include "connection/system_proxy_manager.h"
#include "diagnostics/crash_report.h"
#include "engine/proxy_core_service.h"
#include "engine/rust_core.h"
#include "panel/panel_data_cache.h"
#include "settings/settings_service.h"

namespace solvane::shell {

void wireEngine() { wireEngine(engine::RustCore::instance(), engine::ProxyCoreService::instance()); }

void wireEngine(engine::RustCore &core, engine::ProxyCoreService &coreService)
{
    static connection::SystemProxyManager desktopProxy;

    core.setSystemRoute(&desktopProxy);
    core.setHttpPortListener([](int port) { connection::LatencyTest::instance().setHttpProxyPort(port); });
    core.setCrashRecorder([](const QString &crashType, const QString &message, const QString &stackTrace,
                             const util::Json &extra) {
        // recordCrash writes whatever it is given; the user's choice is checked
        // here, as the error hooks check it for the toolkit's errors.
        if (!settings::SettingsService::instance().crashReportsAllowed())
            return;
        // Not awaited: the record is written in the background.
        diagnostics::recordCrash(crashType, message, stackTrace, extra);
    });
    core.setSubscriptionSlotReader([]() -> std::optional<util::Json> {
        const std::shared_ptr<panel::SubscriptionInfo> info = panel::PanelDataCache::instance().subscriptionInfo();
        if (!info || !info->skeinConfig)
            return std::nullopt;
        return util::Json{{"skein", util::toStd(*info->skeinConfig)}};
    });
    coreService.setTunnelModeReader(
        [] { return settings::SettingsService::instance().tunnelModeOrDefault(); });
}

} // namespace solvane::shell
