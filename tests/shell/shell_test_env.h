#pragma once

#include "support/query_test_env.h"

#include "diagnostics/breadcrumb_log.h"
#include "engine/proxy_core_service.h"
#include "engine/rust_core.h"
#include "engine/proxy_node.h"
#include "l10n/app_locale.h"
#include "panel/airport_service.h"
#include "panel/panel_data_cache.h"
#include "platform/appearance.h"
#include "platform/clock.h"
#include "platform/system_proxy_backend.h"
#include "settings/settings_service.h"
#include "shell/engine_wiring.h"
#include "shell/root_shell_new.h"
#include "shell/shell_hooks.h"
#include "support/fake_system_commands.h"
#include "ui/app_theme.h"

#include <QStringList>

#include <memory>

namespace solvane::test {

// A trojan node the stand-in core accepts without reaching its server.
inline engine::ProxyNode standInTrojanNode()
{
    engine::ProxyNode node;
    node.name = QStringLiteral("Tokyo 01");
    node.server = QStringLiteral("192.0.2.10");
    node.port = 443;
    node.protocol = QStringLiteral("trojan");
    node.credential = QStringLiteral("password");
    return node;
}

// The signed-in shell against the fake panel on loopback: fresh settings in
// English and the dark theme, no airport configuration, no breadcrumbs, the
// fake system commands first on PATH, and log lines collected.
class ShellEnvironment : public PanelEnvironment {
protected:
    void SetUp() override
    {
        PanelEnvironment::SetUp();
        panel::PanelDataCache::resetInstance();
        panel::AirportService::resetInstance();
        runTask(settings::SettingsService::instance().loadSettings());
        l10n::setAppLocale(QLocale(QLocale::English));
        ui::CurrentTheme::instance().reset();
        platform::Appearance::instance().overrideForTesting(std::nullopt);
        diagnostics::BreadcrumbLog::instance().clear();
        log = std::make_unique<LogCapture>();
    }

    void TearDown() override
    {
        log.reset();
        platform::Clock::setInstance(nullptr);
        ui::CurrentTheme::instance().reset();
        panel::AirportService::resetInstance();
        panel::PanelDataCache::resetInstance();
        PanelEnvironment::TearDown();
    }

    static settings::SettingsService &settings() { return settings::SettingsService::instance(); }

    // A configuration whose branding carries these links (absent when not given).
    static void setBrandingLinks(std::optional<QString> help, std::optional<QString> terms,
                                 std::optional<QString> privacy)
    {
        auto branding = std::make_shared<panel::AirportBranding>();
        branding->appName = QStringLiteral("Solvane");
        branding->helpUrl = std::move(help);
        branding->termsUrl = std::move(terms);
        branding->privacyUrl = std::move(privacy);
        panel::AirportConfig config;
        config.branding = branding;
        panel::airportService().setAirportConfig(config);
    }

    static QStringList breadcrumbs()
    {
        QStringList messages;
        for (const diagnostics::Breadcrumb &crumb : diagnostics::BreadcrumbLog::instance().entries())
            if (crumb.category == QLatin1String("navigation"))
                messages << crumb.message;
        return messages;
    }

    // The actions the fake panel received, in order.
    QStringList actions()
    {
        QStringList names;
        for (const util::Json &request : panel.requests(QStringLiteral("/api/v2/query")))
            if (request["action"].is_string())
                names << QString::fromStdString(request["action"].get<std::string>());
        return names;
    }
    int actionCount(const QString &action) { return int(actions().count(action)); }

    // The shell as the gate creates it; its start-up loads are awaited.
    std::unique_ptr<shell::RootShellNew> makeShell(shell::ShellHooks hooks = {})
    {
        auto root = std::make_unique<shell::RootShellNew>(nullptr, nullptr, false, nullptr, std::move(hooks));
        root->resize(1000, 680);
        return root;
    }

    // Waits for the start-up's loads of user data and other pages.
    void awaitStartupLoads()
    {
        ASSERT_TRUE(waitUntil([&] {
            return log->contains(QStringLiteral("[RootShellNew] Other page data preloaded")) &&
                   (log->contains(QStringLiteral("[RootShellNew] All user data loaded and cached")) ||
                    log->contains(QStringLiteral("[RootShellNew] Failed to load user data")));
        }));
    }

    std::unique_ptr<LogCapture> log;
};

// The shell's environment with the stand-in core wired and one Wi-Fi service
// whose proxy settings the fake networksetup records; a connection left open
// by a test is closed before the core's next user.
class ShellCoreEnvironment : public ShellEnvironment {
protected:
    void SetUp() override
    {
        ShellEnvironment::SetUp();
        commands.setServices({{QStringLiteral("Wi-Fi"), false, QString(), 0}});
        platform::SystemProxyBackend::setInstance(&networksetup);
        shell::wireEngine();
    }
    void TearDown() override
    {
        if (core().isConnected())
            runTask([]() -> QCoro::Task<> { co_await engine::ProxyCoreService::instance().disconnectProxy(); }());
        platform::SystemProxyBackend::setInstance(nullptr);
        ShellEnvironment::TearDown();
    }

    static engine::RustCore &core() { return engine::RustCore::instance(); }

    FakeSystemCommands commands;
    platform::NetworksetupBackend networksetup{QStringLiteral("networksetup")};
};

} // namespace solvane::test
