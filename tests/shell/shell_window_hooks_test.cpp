// The tray, the close guard and the update check as the application wires
// them into the signed-in shell: present only while a shell runs, gone with
// its end, so the login page and the free mode have none of them. A fake tray
// stands for the desktop's; the fake panel offers the update.
#include "shell_test_env.h"

#include "connection/system_proxy_manager.h"
#include "engine/proxy_core_service.h"
#include "shell/shell_hooks.h"
#include "shell/tray_controller.h"
#include "shell/update_check.h"
#include "shell/update_dialog.h"
#include "shell/window_lifecycle.h"
#include "support/fake_tray_backend.h"
#include "ui/dialog_route.h"
#include "ui/main_window.h"
#include "ui/window_controls.h"
#include "ui/window_title_bar.h"

#include <QDateTime>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace solvane::test {
namespace {

class ShellWindowHooksTest : public ShellEnvironment {
protected:
    void SetUp() override
    {
        ShellEnvironment::SetUp();
        window = std::make_unique<ui::MainWindow>();
        window->applyWindowOptions(QStringLiteral("Solvane"));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        lifecycle = new shell::WindowLifecycle(
            window.get(), {engine::ProxyCoreService::instance(), settings(), tray, proxyManager},
            [this](int status) { exitStatuses << status; });
    }

    void TearDown() override
    {
        shells.clear();
        window.reset();
        ShellEnvironment::TearDown();
    }

    // A shell as the gate makes it, with the application's hooks, in a window of its own.
    shell::RootShellNew &startShell()
    {
        shells.push_back(makeShell(shell::ShellHooks::forWindow(*lifecycle)));
        shells.back()->show();
        return *shells.back();
    }

    void pressRedButton() { QTest::mouseClick(window->titleBar()->controls()->closeButton(), Qt::LeftButton); }

    platform::ManualClock &clockAt(qint64 nowMs)
    {
        manualClock.emplace(nowMs);
        platform::Clock::setInstance(&*manualClock);
        return *manualClock;
    }

    static shell::UpdateDialog *dialogOver(const QWidget &view)
    {
        ui::DialogRoute *route = ui::DialogRoute::topmost(&view);
        return route ? qobject_cast<shell::UpdateDialog *>(route->body()) : nullptr;
    }

    std::optional<platform::ManualClock> manualClock; // outlives the shells
    FakeTrayBackend backend;
    shell::TrayController tray{backend};
    connection::SystemProxyManager proxyManager;
    std::unique_ptr<ui::MainWindow> window;
    shell::WindowLifecycle *lifecycle = nullptr; // a child of the window
    std::vector<std::unique_ptr<shell::RootShellNew>> shells;
    QList<int> exitStatuses;
};

TEST_F(ShellWindowHooksTest, TheTrayAndTheCloseGuardLiveOnlyWithTheSignedInShell)
{
    // The login page: no icon, and the red button has nothing to hide into.
    EXPECT_FALSE(backend.isIconShown());
    EXPECT_FALSE(window->isCloseIntercepted());

    shell::RootShellNew &signedIn = startShell();
    EXPECT_TRUE(backend.isIconShown());
    EXPECT_EQ(backend.menuLabels(), (QStringList{"Solvane", "-", "Connect", "-", "Quit"})) << "texts refreshed at start";
    EXPECT_TRUE(window->isCloseIntercepted());
    EXPECT_TRUE(lifecycle->hasWindowListener());
    pressRedButton();
    EXPECT_FALSE(window->isVisible());
    backend.press(platform::TrayEvent::Kind::iconMouseDown);
    EXPECT_TRUE(window->isVisible());

    // A new language reaches the tray while the shell runs.
    l10n::setAppLocale(QLocale(QLocale::Chinese, QLocale::China));
    runTask(settings().setNotificationsEnabled(false));
    EXPECT_EQ(backend.menuLabels(), (QStringList{"Solvane", "-", "连接", "-", "退出"}));
    l10n::setAppLocale(QLocale(QLocale::English));

    // Logout.
    signedIn.disposeShell();
    EXPECT_FALSE(backend.isIconShown());
    EXPECT_FALSE(window->isCloseIntercepted());
    EXPECT_FALSE(lifecycle->hasWindowListener());
    runTask(settings().setNotificationsEnabled(true));
    EXPECT_FALSE(backend.isIconShown()) << "a settings change does not bring the icon back";
    EXPECT_TRUE(exitStatuses.isEmpty());

    // Back on the login page the red button quits.
    pressRedButton();
    ASSERT_TRUE(waitUntil([&] { return !exitStatuses.isEmpty(); }, 30s));
    EXPECT_EQ(exitStatuses, QList<int>{0});
}

// Two shells wait for their check at once; the one logged out meanwhile asks
// nothing and shows nothing, the other shows the forced update over its view.
TEST_F(ShellWindowHooksTest, ALogoutDuringTheUpdateChecksWaitShowsNoDialog)
{
    // Near the real time, which the panel checks queries against.
    platform::ManualClock &clock = clockAt(QDateTime::currentMSecsSinceEpoch());
    panel.command({{"cmd", "set_store"},
                   {"field", "update"},
                   {"value", {{"has_update", true}, {"force_update", true}, {"latest_version", "2.0.0"}}}});
    shell::RootShellNew &loggedOut = startShell();
    shell::RootShellNew &staying = startShell();
    loggedOut.disposeShell();

    clock.advance(shell::kUpdateCheckStartDelay);
    ASSERT_TRUE(waitUntil([&] { return dialogOver(staying) != nullptr; }, 30s));
    EXPECT_EQ(dialogOver(loggedOut), nullptr);
    EXPECT_EQ(actionCount(QStringLiteral("app.check_update")), 1);
    EXPECT_EQ(dialogOver(staying)->laterButton(), nullptr) << "forced";
}

} // namespace
} // namespace solvane::test
