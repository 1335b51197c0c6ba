// The pages of the signed-in shell. Pages still to come are stand-ins that
// show their title and the values the shell hands them.

#include "shell/shell_pages.h"

#include "account/device_management_page.h"
#include "account/device_manager.h"
#include "connection/connection_history_page.h"
#include "connection/home_page.h"
#include "diagnostics/error_hooks.h"
#include "l10n/app_locale.h"
#include "shell/placeholder_page.h"
#include "store/announcement_page.h"
#include "store/change_password_dialog.h"
#include "store/delete_account_dialog.h"
#include "store/invite_page.h"
#include "store/order_history_page.h"
#include "store/plan_store_page.h"
#include "store/profile_page.h"
#include "store/subscription_page.h"
#include "store/v2board_order_screen.h"
#include "tools/network_tools_page.h"

#include <QPointer>

namespace solvane::shell {

// Returns a loader that queries the device manager anew on each call. A list that could not be
// loaded becomes an empty optional, which keeps a failure distinct from an account with zero
// devices.
store::DeviceUsageLoader deviceUsageLoader()
{
    // The lambda captures nothing, so the suspended coroutine does not depend on the loader object
    // staying alive.
    return []() -> QCoro::Task<std::optional<store::DeviceUsage>> {
        const account::DeviceListResult result = co_await account::DeviceManager::instance().loadDeviceList();
        if (!result.success)
            co_return std::nullopt;
        store::DeviceUsage usage;
        usage.devices = account::deviceListToJson(result.devices);
        // The reported count wins when it is positive; otherwise the list is counted. A reported 0
        // with 3 listed devices gives 3, a reported 2 with 3 listed gives 2.
        usage.count = result.currentDevices > 0 ? result.currentDevices : result.devices.size();
        usage.limit = result.maxDevices;
        co_return usage;
    };
}

// Actions, traffic holder and history callback are handed over once, at construction. The update
// call refreshes connection, node list and summary, so the callbacks from the first inputs must
// stay usable for as long as the page lives.
TabPage<HomeInputs> createHomePage(const HomeInputs &inputs, connection::TrafficHolder &traffic, QWidget *parent)
{
    auto *page = new connection::HomePage(inputs.connection, inputs.nodeList, inputs.summary, inputs.actions, traffic,
                                          inputs.onOpenHistory, parent);
    // The returned closure can outlive the page, which Qt deletes with its parent; the guard then
    // turns an update into a no-op.
    QPointer<connection::HomePage> guard(page);
    return {page, [guard](const HomeInputs &next) {
                if (!guard)
                    return;
                guard->setConnection(next.connection);
                guard->setNodeList(next.nodeList);
                guard->setSummary(next.summary);
            }};
}

TabPage<SubscriptionPageInputs> createSubscriptionPage(const SubscriptionPageInputs &inputs, QWidget *parent)
{
    // One mapping serves both construction and update, so the two cannot drift apart. The values
    // are positional and must follow the field order of the store page's Inputs.
    const auto storeInputs = [](const SubscriptionPageInputs &values) {
        return store::SubscriptionPage::Inputs{values.onViewAllPlans, values.planName, values.expiryDate,
                                               values.totalGb, values.usedGb};
    };
    auto *page = new store::SubscriptionPage(storeInputs(inputs), parent);
    QPointer<store::SubscriptionPage> guard(page);
    return {page, [guard, storeInputs](const SubscriptionPageInputs &next) {
                if (guard)
                    guard->updateInputs(storeInputs(next));
            }};
}

QWidget *createInvitePage(QWidget *parent) { return new store::InvitePageNew(parent); }

QWidget *createAnnouncementPage(QWidget *parent) { return new store::AnnouncementPage(parent); }

// Unlike the home page, an update here replaces the callbacks too, along with a new device usage
// loader, because the whole Inputs value is rebuilt.
TabPage<ProfilePageInputs> createProfilePage(const ProfilePageInputs &inputs, QWidget *parent)
{
    const auto storeInputs = [](const ProfilePageInputs &values) {
        // Positional again: several neighbours share a type, so two swapped callbacks or texts
        // would still compile.
        return store::ProfilePage::Inputs{values.onOpenDevices,   values.onOpenOrders,    values.onOpenSettings,
                                          values.onOpenAnnouncements, values.onOpenTools, values.onOpenHelp,
                                          values.onOpenTerms,     values.onOpenPrivacy,   values.onCheckForUpdate,
                                          values.onLogout,        values.email,           values.planName,
                                          values.balance,         values.expiryDate,          deviceUsageLoader()};
    };
    auto *page = new store::ProfilePage(storeInputs(inputs), parent);
    QPointer<store::ProfilePage> guard(page);
    return {page, [guard, storeInputs](const ProfilePageInputs &next) {
                if (guard)
                    guard->updateInputs(storeInputs(next));
            }};
}

SubPageView createDeviceManagementPage(QWidget *parent)
{
    // The title is a function that looks the text up at each call, so it follows the current
    // language; a stored string would keep the old one.
    return {new account::DeviceManagementPage(parent), [] { return l10n::appL10n().deviceManagement(); }};
}

SubPageView createOrderHistoryPage(QWidget *parent)
{
    return {new store::OrderHistoryPage(true, parent), [] { return l10n::appL10n().orderHistory(); }};
}

SubPageView createNetworkToolsPage(QWidget *parent)
{
    return {new tools::NetworkToolsPage(parent), [] { return l10n::appL10n().toolbox(); }};
}

// The callback is taken by value and moved on, so the caller's own function object need not
// outlive this call.
SubPageView createCheckoutPage(const panel::Plan &plan, std::function<void()> onPaid, QWidget *parent)
{
    return {new store::V2BoardOrderScreen(plan, std::move(onPaid), true, parent),
            [] { return l10n::appL10n().payment(); }};
}

SubPageView createPlanStorePage(std::function<void(panel::Plan)> onChoosePlan, QWidget *parent)
{
    // The wrapper owns the callback and passes it a copy of the chosen plan, so the receiver may
    // keep or move that plan without touching the page's list. onChoosePlan must not be empty,
    // since calling an empty std::function throws.
    auto choose = [onChoosePlan = std::move(onChoosePlan)](const panel::Plan &plan) { onChoosePlan(plan); };
    return {new store::PlanStorePage(std::move(choose), true, parent), [] { return l10n::appL10n().planStore(); }};
}

SubPageView createConnectionHistoryPage(QWidget *parent)
{
    auto *page = new connection::ConnectionHistoryPage(parent);
    // The shell's header names the page.
    page->setOwnTitleVisible(false);
    return {page, [] { return l10n::appL10n().connectionHistory(); }};
}

// The dialog is a coroutine that nobody here awaits, so it is run detached and this call returns
// without its outcome.
void showChangePasswordDialog(QWidget *context) { diagnostics::runDetached(store::runChangePasswordDialog(context)); }

void showDeleteAccountDialog(QWidget *context) { store::openDeleteAccountDialog(context); }

} // namespace solvane::shell
