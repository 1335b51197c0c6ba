// Closing, showing and quitting the signed-in application: the stand-in core
// beside the test program on loopback ports, the fake networksetup on PATH
// behind the system proxy manager, a fake tray.
#include "connection/desktop_proxy_state_file.h"
#include "connection/system_proxy_manager.h"
#include "engine/proxy_core_service.h"
#include "engine/rust_core.h"
#include "platform/deep_link_source.h"
#include "platform/method_channel.h"
#include "platform/system_proxy_backend.h"
#include "settings/settings_service.h"
#include "shell/engine_wiring.h"
#include "shell/tray_controller.h"
#include "shell/window_lifecycle.h"
#include "support/fake_system_commands.h"
#include "support/fake_tray_backend.h"
#include "support/test_env.h"
#include "ui/main_window.h"
#include "ui/window_controls.h"
#include "ui/window_title_bar.h"

#include "shell_test_env.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace solvane::shell {
namespace {

using Service = test::FakeSystemCommands::Service;

const Service kUserWifi{QStringLiteral("Wi-Fi"), true, QStringLiteral("10.0.0.2"), 1080};

// Joins the real lifecycle, core service and proxy manager, with fakes only at the edges: the
// system commands, the tray and the exit function.
class WindowLifecycleTest : public test::IsolatedEnvironment {
protected:
    void SetUp() override
    {
        IsolatedEnvironment::SetUp();
        fake.setServices({kUserWifi});
        // The global pointer refers to a member of this fixture, so TearDown has to clear it.
        platform::SystemProxyBackend::setInstance(&networksetup);
        core = std::make_unique<engine::RustCore>(bindings);
        coreService = std::make_unique<engine::ProxyCoreService>(*core, engine::StatsPollTiming::instance());
        test::runTask(settings().loadSettings());
        window = std::make_unique<ui::MainWindow>();
        window->applyWindowOptions(QStringLiteral("Solvane"));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override
    {
        // The window deletes the lifecycle as its child, so the plain pointer is cleared first.
        // The window must go before the service, to which the lifecycle holds a reference.
        lifecycle = nullptr;
        window.reset();
        // A connection still up at the end of a test is taken down while its service exists. The
        // service then goes before the core it was built on.
        if (core->isConnected())
            test::runTask(core->disconnect());
        coreService.reset();
        core.reset();
        platform::SystemProxyBackend::setInstance(nullptr);
        IsolatedEnvironment::TearDown();
    }

    static settings::SettingsService &settings() { return settings::SettingsService::instance(); }

    // The shell's start: tray, window listener, close guard.
    void startLifecycle()
    {
        // The exit function only notes the status, so a quit does not end the test program and can
        // be checked afterwards.
        lifecycle = new WindowLifecycle(window.get(), {*coreService, settings(), tray, proxyManager},
                                        [this](int status) { exitStatuses << status; });
        lifecycle->setUpTray([this] { ++toggles; });
        lifecycle->addWindowListener();
        lifecycle->preventWindowClose();
    }

    void connectCore()
    {
        // Without this wiring a connection would not touch the system proxy, and the check of the
        // Wi-Fi entry below would fail.
        shell::wireEngine(*core, *coreService);
        ASSERT_TRUE(test::runTask(coreService->connectProxy(test::standInTrojanNode(), engine::RouteMode::global)))
            << coreService->lastError().value_or(QString()).toStdString();
        ASSERT_EQ(fake.services(), (std::vector<Service>{{"Wi-Fi", true, "127.0.0.1", core->socksPort()}}));
    }

    // A close request of the desktop, and whatever the window listener then does.
    void closeAndSettle(const std::function<bool()> &settled)
    {
        // What the listener does may go on after close() has returned, so the caller passes the
        // condition that marks its end.
        window->close();
        ASSERT_TRUE(test::waitUntil(settled, 30s));
    }

    test::FakeSystemCommands fake;
    platform::NetworksetupBackend networksetup{QStringLiteral("networksetup")};
    connection::SystemProxyManager proxyManager;
    engine::RustFfiBindings bindings;
    std::unique_ptr<engine::RustCore> core;
    std::unique_ptr<engine::ProxyCoreService> coreService;
    // Declared before the controller, which keeps a reference to it.
    test::FakeTrayBackend backend;
    TrayController tray{backend};
    std::unique_ptr<ui::MainWindow> window;
    WindowLifecycle *lifecycle = nullptr; // a child of the window
    QList<int> exitStatuses;
    int toggles = 0;
};

TEST_F(WindowLifecycleTest, CloseHidesAndKeepsTheSystemProxyConnectionButDisconnectsAStoredTun)
{
    connectCore();
    startLifecycle();
    // The stored mode is not TUN here, so closing may only hide the window. The connection and the
    // proxy entry must both survive it.
    closeAndSettle([&] { return !window->isVisible(); });
    EXPECT_TRUE(core->isConnected()) << "the system proxy stays while the app is in the tray";
    EXPECT_EQ(fake.services().front().server, "127.0.0.1");

    backend.press(platform::TrayEvent::Kind::iconMouseDown);
    EXPECT_TRUE(window->isVisible());
    // The offscreen platform need not make a window active, so being visible is enough there.
    EXPECT_TRUE(window->isActiveWindow() || QGuiApplication::platformName() == "offscreen");

    // Only the stored setting changes; the running connection is the one made before. The next
    // close goes by the stored mode, so it disconnects and the user's own proxy comes back.
    test::runTask(settings().setTunnelMode(engine::TunnelMode::tun));
    closeAndSettle([&] { return !window->isVisible(); });
    // Checked as soon as the window is hidden, so the disconnect has to be finished before the
    // hiding.
    EXPECT_FALSE(core->isConnected());
    EXPECT_EQ(fake.services(), std::vector<Service>{kUserWifi});
    EXPECT_TRUE(exitStatuses.isEmpty());
    EXPECT_EQ(toggles, 0);
    backend.clickItem(backend.idOf("connect"));
    EXPECT_EQ(toggles, 1);
}

TEST_F(WindowLifecycleTest, ShowRestoresAMinimisedWindow)
{
    startLifecycle();
    window->showMinimized();
    // The minimised state may arrive later, and clicking "show" before it has would prove nothing.
    ASSERT_TRUE(test::waitUntil([&] { return window->isMinimized(); }));
    backend.clickItem(backend.idOf("show"));
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowLifecycleTest, ALaterLaunchOrAHandedOverLinkShowsTheHiddenWindow)
{
    platform::ManualDeepLinkSource links;
    startLifecycle();
    lifecycle->showOnActivation(links);
    // Each round hides the window first, so its showing again can only come from that round's
    // signal.
    for (const bool withLink : {true, false}) {
        SCOPED_TRACE(withLink ? "a link" : "a plain launch");
        closeAndSettle([&] { return !window->isVisible(); });
        if (withLink)
            links.deliver(QStringLiteral("ravozad://confirm-desktop?airport=A&sid=S"));
        else
            links.requestShow();
        EXPECT_TRUE(window->isVisible());
    }
}

// Quit from the tray with an owned proxy state that the core's disconnect
// does not give back (its system route is not wired, as when that restore fails).
TEST_F(WindowLifecycleTest, QuitGivesTheOwnedProxyBackAndEndsWithStatusZero)
{
    struct Case {
        const char *label;
        std::optional<platform::MethodReply> hostReply; // none: no handler installed
        bool restoredByUs;
    };
    const Case cases[] = {
        {"no lifecycle handler", std::nullopt, true},
        {"the host answers an error", platform::MethodReply::error("busy"), true},
        {"the host takes the quit", platform::MethodReply::success(), false},
    };
    const platform::MethodChannel channel(QString::fromLatin1(WindowLifecycle::kLifecycleChannelName));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        exitStatuses.clear();
        // The user's proxy is put back at the start of each round, because the last one may have
        // left the entry changed.
        fake.setServices({kUserWifi});
        // Ownership is recorded before the proxy is switched on, for the same port. The state file
        // this leaves is what the quit finds and works from.
        test::runTask(proxyManager.recordProxyOwnership(21080));
        test::runTask(proxyManager.enableSystemProxy(true, 21080));
        ASSERT_TRUE(connection::DesktopProxyStateFile::load());
        QStringList hostCalls;
        // The handler refers to locals of this round, so it has to be removed before the round
        // ends.
        if (c.hostReply)
            channel.setMethodCallHandler([&](const QString &method, const QVariant &) {
                hostCalls << method;
                return *c.hostReply;
            });
        // The old lifecycle goes before the new one is made, so that two never serve the same
        // window and tray. In the first round the pointer is null and delete does nothing.
        delete lifecycle;
        startLifecycle();

        backend.clickItem(backend.idOf("quit"));
        // Either sign ends the wait: a host call or an exit status. When the host answers with an
        // error the call comes first and the status later, hence the second wait below.
        ASSERT_TRUE(test::waitUntil([&] { return !exitStatuses.isEmpty() || !hostCalls.isEmpty(); }, 30s));
        channel.setMethodCallHandler({});
        EXPECT_FALSE(window->isCloseIntercepted()) << "the close guard is lifted";
        // The host is asked exactly once, and the list stays empty when no handler is installed.
        EXPECT_EQ(hostCalls, c.hostReply ? QStringList{"terminateApp"} : QStringList{});
        if (c.restoredByUs) {
            ASSERT_TRUE(test::waitUntil([&] { return !exitStatuses.isEmpty(); }, 30s));
            EXPECT_EQ(exitStatuses, QList<int>{0});
            EXPECT_EQ(fake.services(), std::vector<Service>{kUserWifi});
            // The state file must be gone after the restore, or a later start would take the proxy
            // for one still owned.
            EXPECT_FALSE(connection::DesktopProxyStateFile::load());
        } else {
            EXPECT_TRUE(exitStatuses.isEmpty()) << "the host ends the application and restores";
            // Nothing was restored in this case, so the test removes the state file itself.
            connection::DesktopProxyStateFile::remove();
        }
    }
}

// The login page and the free mode: no tray, no close guard, no listener.
// Closing quits through the tray's quit path, so a free-mode connection is
// taken down and the desktop's proxy given back.
TEST_F(WindowLifecycleTest, WithoutTheShellClosingQuitsAndGivesTheProxyBack)
{
    connectCore();
    // Only the constructor runs. Leaving out startLifecycle is the point of the test, since
    // closing must lead to a quit without any of its steps.
    lifecycle = new WindowLifecycle(window.get(), {*coreService, settings(), tray, proxyManager},
                                    [this](int status) { exitStatuses << status; });
    EXPECT_FALSE(backend.isIconShown());
    EXPECT_FALSE(window->isCloseIntercepted());
    window->close();
    ASSERT_TRUE(test::waitUntil([&] { return !exitStatuses.isEmpty(); }, 30s));
    EXPECT_EQ(exitStatuses, QList<int>{0});
    EXPECT_FALSE(core->isConnected());
    EXPECT_EQ(fake.services(), std::vector<Service>{kUserWifi});
    EXPECT_FALSE(window->isVisible());
}

// The shell's end undoes its start: the icon leaves the desktop, its items
// run nothing, and closing quits again.
TEST_F(WindowLifecycleTest, AfterTheShellsEndTheTrayIsGoneAndClosingQuits)
{
    startLifecycle();
    EXPECT_TRUE(backend.isIconShown());
    EXPECT_TRUE(window->isCloseIntercepted());
    // Read while the menu still exists, so that the click after the removal carries an id that was
    // once valid.
    const int connectItem = backend.idOf("connect");
    // These three calls undo the three steps of startLifecycle. The next close must therefore quit
    // and not hide a window that no icon could bring back.
    lifecycle->removeWindowListener();
    lifecycle->allowWindowClose();
    lifecycle->removeTray();
    EXPECT_FALSE(backend.isIconShown());
    EXPECT_FALSE(window->isCloseIntercepted());
    backend.clickItem(connectItem);
    EXPECT_EQ(toggles, 0);
    // A new language reaches the tray's texts but does not show the icon again.
    lifecycle->refreshTrayTexts();
    EXPECT_FALSE(backend.isIconShown());

    window->close();
    ASSERT_TRUE(test::waitUntil([&] { return !exitStatuses.isEmpty(); }, 30s));
    EXPECT_EQ(exitStatuses, QList<int>{0});
}

TEST_F(WindowLifecycleTest, WithoutADesktopTrayClosingQuits)
{
    // Has to come before startLifecycle, which tries to set up the tray. It also asks for the
    // close guard, but without a tray the guard stays off, as a hidden window could not be reached
    // again.
    backend.setAvailable(false);
    startLifecycle();
    EXPECT_FALSE(window->isCloseIntercepted());
    window->close();
    ASSERT_TRUE(test::waitUntil([&] { return !exitStatuses.isEmpty(); }, 30s));
    EXPECT_EQ(exitStatuses, QList<int>{0});
    EXPECT_FALSE(window->isVisible());
}

} // namespace
} // namespace solvane::shell
