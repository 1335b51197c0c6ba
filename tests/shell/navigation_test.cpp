// The shell's navigation over the real view: tab switches with their
// breadcrumbs and the 90 ms switch on the test clock, sub pages with their
// header, and the reloads of user data after checkout.

#include "shell_test_env.h"

#include "shell/settings_page.h"
#include "shell/shell_content.h"
#include "shell/shell_nav_item.h"
#include "shell/shell_navigator.h"
#include "shell/shell_session.h"
#include "shell/shell_sidebar.h"
#include "ui/pressable_area.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace std::chrono_literals;

namespace solvane::test {
namespace {

// Drives a signed-in shell through its real sidebar, content area and navigator against the fake
// panel, and checks what each step leaves in the navigator, the content and the breadcrumb log. A
// tab click only starts a switch, and the test clock has to move before the new tab is current;
// opening a sub page and going back take effect within the call. Reloads run asynchronously, so
// their tests wait on panel requests or collected log lines before counting.
panel::Plan namedPlan(qint64 id, const QString &name)
{
    panel::Plan plan;
    plan.id = id;
    plan.name = name;
    return plan;
}

class ShellNavigationTest : public ShellEnvironment {
protected:
    void SetUp() override
    {
        ShellEnvironment::SetUp();
        // Installed before makeShell, so that the shell meets this clock from its first timer on.
        // The base TearDown uninstalls it with setInstance(nullptr).
        platform::Clock::setInstance(&clock);
        root = makeShell();
        awaitStartupLoads();
        // The tests compare the whole list of navigation crumbs, so nothing from the start-up may
        // remain in it.
        diagnostics::BreadcrumbLog::instance().clear();
    }
    void TearDown() override
    {
        // The shell goes first, while the clock, the log capture and the panel services are still
        // in place; the base TearDown then takes those away.
        root.reset();
        ShellEnvironment::TearDown();
    }

    shell::ShellNavigator &navigator() { return root->session().navigator(); }
    void clickTab(int index) { root->sidebar()->items()[index]->activate(); }
    void passSwitchDelay() { clock.advance(shell::ShellNavigator::kTabSwitchDelay); }
    // Gives the Qt class name with its namespaces, or a null string when no sub page is open.
    QString shownPageClass() const
    {
        QWidget *page = root->content()->subPage();
        return page ? QString::fromLatin1(page->metaObject()->className()) : QString();
    }

    // The panel checks query times against its own clock, so this one starts now.
    platform::ManualClock clock{QDateTime::currentMSecsSinceEpoch()};
    std::unique_ptr<shell::RootShellNew> root;
};

TEST_F(ShellNavigationTest, TabClicksSwitchAfterTheDelayAndIgnoreTheSelectedTab)
{
    clickTab(0);
    EXPECT_FALSE(navigator().switchingTab());
    EXPECT_TRUE(breadcrumbs().isEmpty());

    clickTab(2);
    EXPECT_TRUE(navigator().switchingTab());
    // Clicks during the switch are ignored.
    clickTab(3);
    // The switch takes 90 ms: after 89 ms tab 0 is still current, and the next millisecond brings
    // tab 2.
    clock.advance(89ms);
    EXPECT_EQ(navigator().currentTab(), 0);
    clock.advance(1ms);
    EXPECT_EQ(navigator().currentTab(), 2);
    EXPECT_FALSE(navigator().switchingTab());
    EXPECT_EQ(root->content()->shownTab(), 2);
    EXPECT_TRUE(root->sidebar()->items()[2]->isSelected());
    // One crumb for three clicks: neither the click on the selected tab nor the one during the
    // switch was recorded or queued for later.
    EXPECT_EQ(breadcrumbs(), QStringList{"Invite"});

    clickTab(4);
    passSwitchDelay();
    EXPECT_EQ(breadcrumbs(), (QStringList{"Invite", "Profile"}));
}

TEST_F(ShellNavigationTest, TabsHoldTheirPages)
{
    const char *pages[] = {"solvane::connection::HomePage", "solvane::store::SubscriptionPage",
                           "solvane::store::InvitePageNew", "solvane::store::AnnouncementPage",
                           "solvane::store::ProfilePage"};
    for (int index = 0; index < 5; ++index)
        EXPECT_STREQ(root->content()->tab(index)->metaObject()->className(), pages[index]) << index;
}

TEST_F(ShellNavigationTest, TheCurrentTabClosesAnOpenSubPage)
{
    navigator().openSettings();
    EXPECT_EQ(root->content()->subPageTitle(), "Account Settings");
    ASSERT_NE(root->settingsPage(), nullptr);
    EXPECT_EQ(root->content()->backButton()->options().semanticLabel, "Go back");
    EXPECT_GE(root->content()->backButton()->minimumSize().height(), shell::ShellContent::kBackButtonSize);
    EXPECT_EQ(navigator().currentTab(), 0);

    // Tab 0 is already selected, but with a sub page open the click is not ignored. It starts the
    // usual delayed switch, and the sub page stays until the delay has passed.
    clickTab(0);
    EXPECT_NE(root->settingsPage(), nullptr);
    passSwitchDelay();
    EXPECT_EQ(root->settingsPage(), nullptr);
    EXPECT_EQ(navigator().subPage(), shell::SubPage::none);
    EXPECT_EQ(root->content()->shownTab(), 0);
    // Closing the sub page this way records Home like a real switch, although the tab index was 0
    // all along.
    EXPECT_EQ(breadcrumbs(), (QStringList{"Settings", "Home"}));
}

TEST_F(ShellNavigationTest, SubPagesCarryTheirBreadcrumbAndTitle)
{
    struct Case {
        // A member pointer lets one loop call the navigator's open methods that take no argument;
        // openCheckout needs a plan and cannot be listed here.
        void (shell::ShellNavigator::*open)();
        const char *breadcrumb;
        const char *title;
        const char *page;
    };
    const Case cases[] = {
        {&shell::ShellNavigator::openDeviceManagement, "DeviceManagement", "Device Management",
         "solvane::account::DeviceManagementPage"},
        {&shell::ShellNavigator::openOrderHistory, "OrderHistory", "Order History", "solvane::store::OrderHistoryPage"},
        {&shell::ShellNavigator::openTools, "Tools", "Toolbox", "solvane::tools::NetworkToolsPage"},
        {&shell::ShellNavigator::openPlanStore, "PlanStore", "Plan Store", "solvane::store::PlanStorePage"},
        {&shell::ShellNavigator::openConnectionHistory, "ConnectionHistory", "Connection History",
         "solvane::connection::ConnectionHistoryPage"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.breadcrumb);
        diagnostics::BreadcrumbLog::instance().clear();
        (navigator().*c.open)();
        EXPECT_EQ(breadcrumbs(), QStringList{QString::fromLatin1(c.breadcrumb)});
        EXPECT_EQ(root->content()->subPageTitle(), c.title);
        EXPECT_EQ(shownPageClass().toStdString(), c.page);
        // No clock step follows: the back button closes the page at once, unlike a tab click.
        root->content()->backButton()->activate();
        EXPECT_EQ(root->content()->subPage(), nullptr);
    }
}

TEST_F(ShellNavigationTest, GoingBackFromCheckoutReloadsUserDataOnce)
{
    panel.clearRequests();
    navigator().openPlanStore();
    // The plan store loads the plans itself.
    ASSERT_TRUE(waitUntil([&] { return actionCount(QStringLiteral("plan.list")) == 1; }));
    root->content()->backButton()->activate();

    // Checkout leaves no breadcrumb of its own.
    diagnostics::BreadcrumbLog::instance().clear();
    navigator().openCheckout(namedPlan(2, QStringLiteral("Pro")));
    EXPECT_EQ(root->content()->subPageTitle(), "Payment");
    EXPECT_TRUE(breadcrumbs().isEmpty());
    root->content()->backButton()->activate();
    // Only the panel's requests were cleared, not the log, so the line from the start-up load
    // counts as the first and the reload after checkout as the second. The plan requests are also
    // two, but made up differently: one by the plan store, one by this reload.
    ASSERT_TRUE(waitUntil([&] { return log->lines().filter("All user data loaded").size() == 2; }));
    // Leaving checkout reloaded the user data with its plans; leaving the plan store did not.
    EXPECT_EQ(actionCount(QStringLiteral("plan.list")), 2);
}

TEST_F(ShellNavigationTest, FinishingCheckoutShowsTheFirstTab)
{
    // Starting from tab 1 makes the return to tab 0 a visible change.
    clickTab(1);
    passSwitchDelay();
    navigator().openCheckout(namedPlan(1, QStringLiteral("Basic")));
    // Cleared once checkout is open, so that the two plan requests counted at the end both come
    // from finishCheckout. The log keeps its start-up line, which is why three loads are expected
    // there.
    panel.clearRequests();
    navigator().finishCheckout();
    EXPECT_EQ(navigator().currentTab(), 0);
    EXPECT_EQ(navigator().subPage(), shell::SubPage::none);
    EXPECT_EQ(root->content()->shownTab(), 0);
    // Once for the purchase, once more for leaving checkout.
    ASSERT_TRUE(waitUntil([&] { return log->lines().filter("All user data loaded").size() == 3; }));
    EXPECT_EQ(actionCount(QStringLiteral("plan.list")), 2);
}

} // namespace
} // namespace solvane::test
