// The free-mode demo of scripts/run-app.sh --free-mode: the provider says its
// panel is free, so the program opens its free mode without an account. The
// printed subscription URL is typed into the add dialog, a node of it carries
// the demo page in Global Mode, the history, settings and tools tabs show
// their pages in both themes and at both window sizes, and the red button
// (this desktop has no tray) disconnects, gives the desktop's proxy back and
// ends the program.
#include "demo/demo_desktop.h"

#include "connection/driftmoor.h"
#include "connection/free_connect_tab.h"
#include "connection/free_mode_bottom_bar.h"
#include "connection/free_mode_widgets.h"
#include "connection/free_route_switch.h"
#include "connection/free_status_card.h"
#include "connection/free_subscription_flows.h"
#include "connection/subscription_dialog.h"
#include "diagnostics/error_hooks.h"
#include "shell/free_mode_pages.h"
#include "shell/settings_page.h"
#include "shell/settings_widgets.h"
#include "ui/dialog_route.h"
#include "ui/gradient_button.h"
#include "ui/main_window.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <array>

using namespace std::chrono_literals;

namespace solvane::test {
namespace {

using connection::Driftmoor;

constexpr QSize kSmallWindowSize(800, 600);
const std::array<const char *, 4> kFreeModeTabNames{"tools", "connect", "history", "settings"};

// Where the free mode's widgets sit in the program's window at one size,
// laid out by the same widgets in this process.
struct FreeModeSpots {
    std::array<QPoint, 4> tabs;
    QPoint emptyAdd;
    QPoint urlField;
    QPoint addConfirm;
    QPoint connect;
    QPoint globalMode;
    QPoint darkTheme;
    QPoint lightTheme;
    QPoint redButton;
};

class FreeModeDemoTest : public DemoDesktop {
protected:
    static FreeModeSpots freeModeSpots(QSize size)
    {
        FreeModeSpots spots;
        ui::MainWindow window;
        auto *screen = new Driftmoor(shell::freeModeTabs(), [] { return QCoro::Task<>(); });
        window.setRootView(screen);
        window.resize(size);
        window.show();
        settle(300ms);
        for (int index = 0; index < int(spots.tabs.size()); ++index)
            spots.tabs[index] = screen->tabStrip()->mapTo(&window, screen->tabStrip()->tabRect(index).center());
        spots.redButton = QPoint(size.width() - 12 - 6, 19);

        screen->setTabIndex(Driftmoor::connectTab);
        settle(300ms);
        connection::FreeConnectTab *tab = screen->connectTabView();
        spots.emptyAdd = centreIn(tab->emptyAddButton(), &window);
        spots.connect = centreIn(tab->statusCard()->button(), &window);
        spots.globalMode =
            tab->routeSwitch()->mapTo(&window, tab->routeSwitch()->segmentRect(engine::RouteMode::global).center());
        diagnostics::runDetached(connection::addSubscriptionFromDialog(screen, screen->subscriptions()));
        settle(1s);
        auto *dialog = window.findChild<connection::SubscriptionDialog *>();
        EXPECT_NE(dialog, nullptr);
        if (dialog) {
            spots.urlField = centreIn(dialog->urlField(), &window);
            spots.addConfirm = centreIn(dialog->confirmButton(), &window);
            ui::DialogRoute::topmost(&window)->close();
        }

        screen->setTabIndex(Driftmoor::settingsTab);
        settle(1500ms);
        auto *settings = qobject_cast<shell::SettingsPage *>(screen->tabBody(Driftmoor::settingsTab));
        EXPECT_NE(settings, nullptr);
        if (settings) {
            spots.darkTheme = centreIn(settings->themeChips()[0], &window);
            spots.lightTheme = centreIn(settings->themeChips()[1], &window);
        }
        return spots;
    }

    // Every tab at the window's size now, in the theme now.
    void saveEveryTab(const FreeModeSpots &spots, const QString &suffix, QSize size)
    {
        for (int index = 0; index < int(spots.tabs.size()); ++index) {
            click(spots.tabs[index]);
            settle(index == Driftmoor::settingsTab ? 1500ms : 800ms);
            save(QStringLiteral("free-mode-%1-%2").arg(QLatin1String(kFreeModeTabNames[index]), suffix), size);
        }
    }

    // The theme chip at chip of the settings tab.
    void chooseTheme(const FreeModeSpots &spots, QPoint chip)
    {
        click(spots.tabs[Driftmoor::settingsTab]);
        settle(1500ms);
        click(chip);
        settle(1s);
    }

    void resizeWindow(QSize size) const
    {
        runOnDisplay(m_xvfb.display(), "xdotool",
                     {"windowsize", m_windowId, QString::number(size.width()), QString::number(size.height())});
        settle(1s);
    }
};

TEST_F(FreeModeDemoTest, ASubscriptionURLIsAddedAndCarriesThePageAndEveryTabShowsItsPage)
{
    const FreeModeSpots large = freeModeSpots(kDemoWindowSize);
    const FreeModeSpots small = freeModeSpots(kSmallWindowSize);
    m_commands.setState("gsettings", noDesktopProxy());
    startDemo({QStringLiteral("--free-mode")});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(awaitFirstScreen()) << m_app.readAll().toStdString();
    // A new user's preferences: the dark theme, and the tools tab first.
    save("free-mode-start-dark");

    // The printed URL, typed into the add dialog of the Connect tab.
    click(large.tabs[Driftmoor::connectTab]);
    settle(800ms);
    click(large.emptyAdd);
    settle(1s);
    click(large.urlField);
    type(m_demo.text("subscription_url"));
    save("free-mode-add-dialog-dark");
    click(large.addConfirm);
    ASSERT_TRUE(eventually([&] { return !m_demo.requests("/subscription").empty(); }, 60s))
        << m_app.readAll().toStdString();
    settle(3s);
    save("free-mode-connect-dark");

    // Rule mode sends this computer's own addresses direct: Global Mode, then Connect.
    click(large.globalMode);
    settle(500ms);
    click(large.connect);
    ASSERT_TRUE(waitUntil([&] { return desktopSocksPort().has_value(); }, 60s))
        << desktopProxy().dump() << m_app.readAll().toStdString();
    const QUrl page(m_demo.text("page_url") + "/");
    const QByteArray answer = getThroughSocks(*desktopSocksPort(), page);
    EXPECT_TRUE(answer.contains("Solvane demo page")) << answer.toStdString();
    EXPECT_TRUE(m_demo.serverCarried(page.port())) << "a real node server opened the page\n"
                                                   << m_demo.serverLogs().toStdString();
    settle(2s);
    save("free-mode-connected-dark");

    // Disconnect: the desktop's settings come back and the session is in the history.
    click(large.connect);
    ASSERT_TRUE(waitUntil([&] { return desktopProxy() == noDesktopProxy(); }, 60s)) << desktopProxy().dump();
    settle(1s);

    saveEveryTab(large, QStringLiteral("dark"), kDemoWindowSize);
    chooseTheme(large, large.lightTheme);
    saveEveryTab(large, QStringLiteral("light"), kDemoWindowSize);

    resizeWindow(kSmallWindowSize);
    saveEveryTab(small, QStringLiteral("light-800x600"), kSmallWindowSize);
    chooseTheme(small, small.darkTheme);
    saveEveryTab(small, QStringLiteral("dark-800x600"), kSmallWindowSize);

    // Connected once more, the red button quits through the same path as the
    // tray's quit: the connection goes down and the desktop's settings come back.
    click(small.tabs[Driftmoor::connectTab]);
    settle(800ms);
    click(small.connect);
    ASSERT_TRUE(waitUntil([&] { return desktopSocksPort().has_value(); }, 60s)) << desktopProxy().dump();
    click(small.redButton);
    const bool ended = m_app.waitForFinished(30000);
    const QString output = QString::fromUtf8(m_app.readAll());
    ASSERT_TRUE(ended) << output.toStdString();
    EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(m_app.exitCode(), 0) << output.toStdString();
    EXPECT_EQ(desktopProxy(), noDesktopProxy());
    EXPECT_TRUE(output.contains("Free mode (Driftmoor), skipping auth")) << output.toStdString();
    EXPECT_TRUE(m_demo.actions("auth.login").empty());
    EXPECT_TRUE(m_demo.stop()) << "the demo's proxy servers end with it";
}

} // namespace
} // namespace solvane::test
