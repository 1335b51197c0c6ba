#include "shell/app_main.h"

#include "account/crash_report.h"
#include "engine/proxy_core_service.h"
#include "engine/user_subscription_service.h"
#include "net/app_http_overrides.h"
#include "panel/airport_service.h"
#include "shell/application.h"
#include "shell/engine_wiring.h"
#include "shell/first_frame_gate.h"
#include "shell/main_window.h"
#include "shell/root_app.h"
#include "shell/settings_service.h"
#include "shell/startup.h"
#include "shell/tray_controller.h"
#include "shell/window_lifecycle.h"

namespace solvane::shell {

int appMain(int argc, char **argv, const HostSetUp &hostSetUp)
{
    Startup::stopwatch().start();
    Application app(argc, argv);
    wireEngine();
    if (hostSetUp)
        hostSetUp(app);
    preserveSplash();
    Startup::logElapsed(QStringLiteral("ensureInitialized done"));

    MainWindow window;
    auto *root = new RootApp;
    window.setRootView(root);
    Startup startup(&window, root);
    startup.setLoadUserSubscriptions([] { return engine::UserSubscriptionService::instance().loadUserSubscriptions(); });
    startup.setInitHttpOverrides([] { return net::initHttpOverrides(); });
    account::CrashReport::instance().setTunnelStateProvider(
        []() -> QCoro::Task<bool> { co_return engine::ProxyCoreService::instance().isCoreConnected(); });
    Startup::logElapsed(QStringLiteral("runApp done"));

    // Tray and close guard from the start until the signed-in shell installs
    // its own; the connect item has nothing to toggle before that.
    auto *lifecycle = new WindowLifecycle(&window);
    lifecycle->setUpTray({});
    const auto refreshTrayTexts = [] { TrayController::instance().refreshTrayTexts(); };
    refreshTrayTexts();
    // A new language or branding name reaches the tray.
    QObject::connect(&SettingsService::instance(), &SettingsService::changed, lifecycle, refreshTrayTexts);
    QObject::connect(&panel::airportService(), &panel::AirportService::configChanged, lifecycle, refreshTrayTexts);
    lifecycle->addWindowListener();
    lifecycle->preventWindowClose();

    startup.scheduleFirstFrame();
    return app.exec();
}

} // namespace solvane::shell
