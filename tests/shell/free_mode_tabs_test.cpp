// The free mode as the start-up gate builds it: its tools and settings tabs
// are the real pages. TCPing runs against a loopback listener; connecting goes
// through the stand-in core on loopback ports and the fake networksetup.
#include "shell_test_env.h"

#include "connection/driftmoor.h"
#include "connection/free_mode_controller.h"
#include "engine/proxy_core_service.h"
#include "engine/rust_core.h"
#include "platform/system_proxy_backend.h"
#include "shell/engine_wiring.h"
#include "shell/free_mode_pages.h"
#include "shell/settings_page.h"
#include "shell/settings_widgets.h"
#include "tools/network_tools_page.h"
#include "tools/tool_card.h"
#include "ui/gradient_button.h"
#include "ui/toast.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace solvane::test {
namespace {

using connection::Driftmoor;

class FreeModeTabsTest : public ShellCoreEnvironment {
protected:
    void SetUp() override
    {
        ShellCoreEnvironment::SetUp();
        screen = std::make_unique<Driftmoor>(shell::freeModeTabs(), [] { return QCoro::Task<>(); });
        screen->resize(1000, 682);
        // A child widget counts as visible only when its window is shown, which the tools page
        // check depends on.
        screen->show();
    }
    void TearDown() override
    {
        // Reverse of SetUp: left to the fixture's destructor, the screen would go only after the
        // environment had been torn down.
        screen.reset();
        ShellCoreEnvironment::TearDown();
    }

    connection::FreeModeController &controller() { return screen->controller(); }
    // Null when the tab holds another kind of widget, so callers assert the result before using
    // it.
    shell::SettingsPage *settingsTab() { return qobject_cast<shell::SettingsPage *>(screen->tabBody(Driftmoor::settingsTab)); }

    std::unique_ptr<Driftmoor> screen;
};

TEST_F(FreeModeTabsTest, OpensOnTheToolsPageWhoseToolsRun)
{
    EXPECT_EQ(screen->tabIndex(), Driftmoor::toolsTab);
    auto *tools = qobject_cast<tools::NetworkToolsPage *>(screen->tabBody(Driftmoor::toolsTab));
    ASSERT_NE(tools, nullptr);
    EXPECT_TRUE(tools->isVisible());

    QTcpServer listener;
    // Port 0 lets the system choose a free port, which avoids clashes with other programs; the
    // real number is read back for the port field below.
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    tools->tcpingHostField()->setText(QStringLiteral("127.0.0.1"));
    tools->tcpingPortField()->setText(QString::number(listener.serverPort()));
    tools->card(tools::Tool::tcping)->runButton()->activate();
    // The run is asynchronous, and the result text is final only once the tool is no longer marked
    // as running.
    ASSERT_TRUE(waitUntil([&] { return !tools->state().isRunning(tools::Tool::tcping); }, 30s));
    EXPECT_TRUE(tools->card(tools::Tool::tcping)->resultText().contains(QStringLiteral("Success: 3/3")))
        << tools->card(tools::Tool::tcping)->resultText().toStdString();
}

TEST_F(FreeModeTabsTest, SettingsTabHasNoAccountEntriesAndStoresChoicesWithoutToasts)
{
    shell::SettingsPage *page = settingsTab();
    ASSERT_NE(page, nullptr);
    QStringList names;
    for (const shell::SettingsPage::Entry &entry : page->entries())
        names << entry.name;
    // The list comparison covers order too, so a card that is added, dropped or moved fails here.
    EXPECT_EQ(names, (QStringList{"settingsTitle", "languageCard", "themeCard", "connectionModeCard", "accountTitle"}));

    QStringList toasts;
    QObject::connect(&ui::ToastMessenger::of(screen.get()), &ui::ToastMessenger::toastShown, screen.get(),
                     [&toasts](const QString &message) { toasts << message; });
    screen->setTabIndex(Driftmoor::settingsTab);
    // Chips are picked by position: index 1 must be the light theme here, and index 4 Japanese
    // further down. Reordering the chips breaks these steps.
    page->themeChips()[1]->activate();
    ASSERT_TRUE(waitUntil([&] { return settings().themeMode() == settings::AppThemeMode::light; }));
    EXPECT_TRUE(page->themeChips()[1]->isSelected());
    page->languageChips()[4]->activate();
    ASSERT_TRUE(waitUntil([&] { return settings().language() == QStringLiteral("ja"); }));
    EXPECT_TRUE(page->languageChips()[4]->isSelected());
    // Checked after both choices have been stored, so a toast shown by either one up to then is
    // caught.
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(QLatin1Char('\n')).toStdString();
}

// Connected in the free mode, a stored TUN mode moved back to the system
// proxy on the settings tab reconnects through the free mode's own
// controller, which records the session it ended.
TEST_F(FreeModeTabsTest, ANewConnectionModeWhileConnectedReconnects)
{
    // The node is chosen first, since the toggle needs one to connect to.
    controller().selectNode(standInTrojanNode());
    runTask(controller().toggleConnection());
    ASSERT_TRUE(controller().isConnected());
    // Written straight to the settings once the connection is up, so that the page has TUN
    // selected and the click below is a real change.
    runTask(settings().setTunnelMode(engine::TunnelMode::tun));
    shell::SettingsPage *page = settingsTab();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->tunChip()->isSelected());

    // Created after the first connection, so it counts only the changes that the switch causes.
    QSignalSpy states(&core().tunnelState(), &engine::TunnelStateStream::stateChanged);
    page->systemProxyChip()->activate();
    // Both conditions are needed: right after the click the controller may not be busy yet, and
    // two state changes alone could be seen while the reconnect is still under way.
    ASSERT_TRUE(waitUntil([&] { return states.count() >= 2 && !controller().isBusy(); }, 30s));
    EXPECT_TRUE(controller().isConnected());
    EXPECT_EQ(settings().tunnelMode(), engine::TunnelMode::systemProxy);
    EXPECT_TRUE(page->systemProxyChip()->isSelected());
    const QList<settings::SessionRecord> history = settings().sessionHistory();
    // Only the session that was ended is recorded; the new one is still running. The assertion
    // also guards first() against an empty list.
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.first().node, QStringLiteral("Tokyo 01"));
    EXPECT_EQ(history.first().server, QStringLiteral("192.0.2.10"));
}

} // namespace
} // namespace solvane::test
