/*
 * Holds the shell's position and tells the view about it through changed(). switchTab() is the one
 * step that takes time: it announces the switch, waits, then moves to the tab and drops any sub
 * page. Sub pages open and close at once, and leaving checkout also asks for the user data again.
 */
#include "shell/shell_navigator.h"

#include "diagnostics/breadcrumb_log.h"
#include "platform/clock.h"

#include <QPointer>

namespace solvane::shell {

QString subPageName(SubPage page)
{
    // Indexed by the enum's value, so the names must keep the order of SubPage.
    static const char *const kNames[] = {"none",     "deviceManagement", "orderHistory", "accountSettings",
                                         "tools",    "checkout",         "planStore",    "connectionHistory"};
    return QStringLiteral("SubPage.") + QLatin1String(kNames[int(page)]);
}

ShellNavigator::ShellNavigator(QObject *parent)
    : QObject(parent)
{
}

QString ShellNavigator::tabName(int index)
{
    static const char *const kNames[] = {"Home", "Subscription", "Invite", "Announcements", "Profile"};
    if (index >= 0 && index < kTabCount)
        return QLatin1String(kNames[index]);
    // An index outside the five tabs still gets a name: 7 gives "Tab7".
    return QStringLiteral("Tab") + QString::number(index);
}

QCoro::Task<> ShellNavigator::switchTab(int index)
{
    if (m_switchingTab || (index == m_currentTab && m_subPage == SubPage::none))
        co_return;
    diagnostics::logNavigationBreadcrumb(tabName(index));
    m_switchingTab = true;
    // Sent while the old tab is still current, so the view can begin the fade before the page
    // changes.
    Q_EMIT changed();
    QPointer<ShellNavigator> self(this);
    co_await platform::Clock::instance().sleep(kTabSwitchDelay);
    // The navigator may be deleted during the sleep; no member may be touched before this check.
    if (!self)
        co_return;
    m_currentTab = index;
    m_subPage = SubPage::none;
    m_switchingTab = false;
    Q_EMIT changed();
}

void ShellNavigator::openSubPage(SubPage page, const QString &breadcrumb)
{
    diagnostics::logNavigationBreadcrumb(breadcrumb);
    m_subPage = page;
    Q_EMIT changed();
}

void ShellNavigator::openDeviceManagement() { openSubPage(SubPage::deviceManagement, QStringLiteral("DeviceManagement")); }
void ShellNavigator::openOrderHistory() { openSubPage(SubPage::orderHistory, QStringLiteral("OrderHistory")); }
void ShellNavigator::openSettings() { openSubPage(SubPage::accountSettings, QStringLiteral("Settings")); }
void ShellNavigator::openTools() { openSubPage(SubPage::tools, QStringLiteral("Tools")); }
void ShellNavigator::openPlanStore() { openSubPage(SubPage::planStore, QStringLiteral("PlanStore")); }
void ShellNavigator::openConnectionHistory()
{
    openSubPage(SubPage::connectionHistory, QStringLiteral("ConnectionHistory"));
}

void ShellNavigator::openCheckout(panel::Plan plan)
{
    // The plan is stored before changed(), so a listener that builds the checkout finds it. It
    // stays set after the page closes.
    m_selectedPlan = std::move(plan);
    m_subPage = SubPage::checkout;
    Q_EMIT changed();
}

void ShellNavigator::closeSubPage()
{
    // Remembered first, because the field is already reset when the reload is decided.
    const SubPage closed = m_subPage;
    m_subPage = SubPage::none;
    Q_EMIT changed();
    if (closed == SubPage::checkout)
        Q_EMIT userDataReloadRequested();
}

void ShellNavigator::finishCheckout()
{
    m_currentTab = 0;
    Q_EMIT changed();
    Q_EMIT userDataReloadRequested();
    closeSubPage();
}

} // namespace solvane::shell
