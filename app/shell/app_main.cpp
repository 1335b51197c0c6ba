#include "shell/app_main.h"

#include "account/device_manager.h"
#include "account/event_report_service.h"
#include "account/quick_login_link.h"
#include "diagnostics/crash_report.h"
#include "diagnostics/error_hooks.h"
#include "engine/proxy_core_service.h"
#include "engine/user_subscription_service.h"
#include "net/app_http_overrides.h"
#include "platform/link_hand_over.h"
#include "platform/url_scheme_registration.h"
#include "shell/application.h"
#include "shell/engine_wiring.h"
#include "shell/root_app.h"
#include "shell/shell_hooks.h"
#include "shell/startup.h"
#include "shell/test_service_overrides.h"
#include "shell/window_lifecycle.h"
#include "ui/first_frame_gate.h"
#include "ui/main_window.h"

namespace solvane::shell {
namespace {

// One instance per user and data folder: a later launch hands its login link,
// or a request for the window, to the running one. Answers the running
// instance's link source, or none when this launch handed over and ends.
platform::LinkHandOver *takeOverOrHandOver(const QStringList &arguments)
{
    const std::optional<QString> link = platform::linkFromArguments(arguments.mid(1), account::kLoginLinkScheme);
    const QString name = platform::LinkHandOver::serverName();
    const QByteArray message = platform::LinkHandOver::messageFor(link);
    if (platform::LinkHandOver::handOver(name, message))
        return nullptr;
    auto *links = new platform::LinkHandOver(link);
    // Two launches at the same moment: the one that lost the race hands over.
    if (!links->listen(name) && platform::LinkHandOver::handOver(name, message)) {
        delete links;
        return nullptr;
    }
    return links;
}

} // namespace

int appMain(int argc, char **argv, const HostSetUp &hostSetUp)
{
    Startup::stopwatch().start();
    Application app(argc, argv);
    applyTestServiceOverrides();
    platform::LinkHandOver *links = takeOverOrHandOver(app.arguments());
    if (!links)
        return 0;
    links->setParent(&app);
    platform::DeepLinkSource::setInstance(links);
    wireEngine();
    if (hostSetUp)
        hostSetUp(app);
    ui::preserveSplash();
    Startup::logElapsed(QStringLiteral("ensureInitialized done"));

    ui::MainWindow window;
    auto *root = new RootApp;
    window.setRootView(root);
    Startup startup(&window, root);
    startup.setLoadUserSubscriptions([] { return engine::UserSubscriptionService::instance().loadUserSubscriptions(); });
    startup.setInitHttpOverrides([] { return net::initHttpOverrides(); });
    account::installDeviceIdentity();
    account::installPinningFailureReporter();
    diagnostics::CrashReport::instance().setTunnelStateProvider(
        []() -> QCoro::Task<bool> { co_return engine::ProxyCoreService::instance().isCoreConnected(); });
    Startup::logElapsed(QStringLiteral("runApp done"));

    // The tray, the close guard and the update check come and go with the
    // signed-in shell; until it starts, closing the window quits.
    auto *lifecycle = new WindowLifecycle(&window);
    ShellHooks::install(ShellHooks::forWindow(*lifecycle));
    // A later launch brings the window back, with or without a link.
    lifecycle->showOnActivation(*links);
    // Registering the link scheme runs xdg-mime, a script of many processes:
    // it waits until the window is up, so as not to take the processor from it.
    QObject::connect(
        &startup, &Startup::deferredStartupFinished, &app,
        [] { diagnostics::runDetached(platform::UrlSchemeRegistration::registerScheme(account::kLoginLinkScheme)); },
        Qt::SingleShotConnection);

    startup.scheduleFirstFrame();
    const int status = app.exec();
    // The window takes its pages down as it goes; a shell's end among them
    // then finds no tray or close guard left to remove.
    delete lifecycle;
    return status;
}

} // namespace solvane::shell
