// The signed-in shell over the stand-in core beside the test program and the
// fake networksetup: a changed connection mode reconnects, the end of the
// shell disconnects.

#include "shell_test_env.h"

#include "connection/connection_controller.h"
#include "engine/proxy_core_service.h"
#include "engine/rust_core.h"
#include "platform/system_proxy_backend.h"
#include "shell/engine_wiring.h"
#include "shell/settings_page.h"
#include "shell/settings_widgets.h"
#include "shell/shell_navigator.h"
#include "shell/shell_session.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace solvane::test {
namespace {

class ShellConnectionTest : public ShellCoreEnvironment {
protected:
    void SetUp() override
    {
        ShellCoreEnvironment::SetUp();
        shell::ShellHooks hooks;
        // The shell hands its toggle to this hook; keeping it lets a test act as the tray.
        hooks.setUpTray = [this](std::function<void()> toggle) { trayToggle = std::move(toggle); };
        root = makeShell(std::move(hooks));
        awaitStartupLoads();
        connectStandIn();
    }
    void TearDown() override
    {
        root.reset();
        ShellCoreEnvironment::TearDown();
    }

    connection::ConnectionController &controller() { return root->session().connection(); }

    void connectStandIn()
    {
        controller().setCurrentNode(standInTrojanNode());
        runTask(controller().connectNode(standInTrojanNode()));
        // A failed assertion only leaves this helper, but it is SetUp's last step and the failure
        // still keeps the test body from running.
        ASSERT_TRUE(controller().isConnected()) << controller().statusText().toStdString();
    }

    std::unique_ptr<shell::RootShellNew> root;
    std::function<void()> trayToggle;
};

TEST_F(ShellConnectionTest, TheTrayTogglesTheShellsConnection)
{
    ASSERT_TRUE(trayToggle);
    trayToggle();
    // Waits for the controller as well, because it may still be busy when the core has already
    // stopped.
    ASSERT_TRUE(waitUntil([&] { return !core().isConnected() && !controller().isBusy(); }, 30s));
    EXPECT_FALSE(controller().isConnected());
    EXPECT_EQ(commands.services()[0].enabled, false);
}

TEST_F(ShellConnectionTest, SystemProxyOverAStoredTunReconnectsOnce)
{
    runTask(settings().setTunnelMode(engine::TunnelMode::tun));
    root->session().navigator().openSettings();
    shell::SettingsPage *page = root->settingsPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->tunChip()->isSelected());

    QSignalSpy states(&core().tunnelState(), &engine::TunnelStateStream::stateChanged);
    page->systemProxyChip()->activate();
    // The controller is still connected right after the tap, so that condition alone could end the
    // wait too early. Two state changes show that the disconnect and the new connect have both
    // happened.
    ASSERT_TRUE(waitUntil([&] { return states.count() >= 2 && controller().isConnected() && !controller().isBusy(); }, 30s));
    EXPECT_EQ(settings().tunnelMode(), engine::TunnelMode::systemProxy);
    // One disconnect, one connect.
    EXPECT_EQ(states.count(), 2);
    EXPECT_EQ(states.at(1).at(0).toBool(), true);
    EXPECT_TRUE(page->systemProxyChip()->isSelected());

    // The same mode again changes nothing.
    page->systemProxyChip()->activate();
    // Gives an unwanted reconnect the chance to start before the count is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(states.count(), 2);
}

TEST_F(ShellConnectionTest, DisposingTheShellDisconnectsOnce)
{
    QSignalSpy states(&core().tunnelState(), &engine::TunnelStateStream::stateChanged);
    root->disposeShell();
    ASSERT_TRUE(waitUntil([&] { return !core().isConnected(); }, 30s));
    // The gate destroys the shell after disposing it.
    root.reset();
    QCoreApplication::processEvents();
    // Both disposeShell and the destructor have run by now, yet the core saw a single state
    // change.
    EXPECT_EQ(states.count(), 1);
    EXPECT_EQ(commands.services()[0].enabled, false);
    // No history record for a session ended by the shell's end.
    EXPECT_TRUE(settings().sessionHistory().isEmpty());
}

} // namespace
} // namespace solvane::test
