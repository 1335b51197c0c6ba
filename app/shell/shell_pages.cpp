// The pages of the signed-in shell. Pages still to come are stand-ins that
// show their title and the values the shell hands them.

#include "shell/shell_pages.h"

#include "account/device_management_page.h"
#include "connection/connection_history_page.h"
#include "connection/home_page.h"
#include "l10n/app_locale.h"
#include "shell/placeholder_page.h"
#include "shell/ui/dialogs.h"
#include "shell/ui/toast.h"
#include "store/order_history_page.h"
#include "store/plan_store_page.h"
#include "store/subscription_page.h"
#include "store/v2board_order_screen.h"
#include "tools/network_tools_page.h"

#include <QPointer>

namespace solvane::shell {
namespace {

QString orDash(const std::optional<QString> &value) { return value && !value->isEmpty() ? *value : QStringLiteral("-"); }

template<typename Inputs>
TabPage<Inputs> placeholderTab(const QString &title, const Inputs &inputs, QStringList (*lines)(const Inputs &),
                               QWidget *parent)
{
    auto *page = new PlaceholderPage(title, parent);
    QPointer<PlaceholderPage> guard(page);
    auto update = [guard, lines](const Inputs &next) {
        if (guard)
            guard->setLines(lines(next));
    };
    update(inputs);
    return {page, update};
}

} // namespace

TabPage<HomeInputs> createHomePage(const HomeInputs &inputs, connection::TrafficHolder &traffic, QWidget *parent)
{
    auto *page = new connection::HomePage(inputs.connection, inputs.nodeList, inputs.summary, inputs.actions, traffic,
                                          inputs.onOpenHistory, parent);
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

QWidget *createInvitePage(QWidget *parent) { return new PlaceholderPage(l10n::appL10n().invite(), parent); }

QWidget *createAnnouncementPage(QWidget *parent) { return new PlaceholderPage(l10n::appL10n().announcement(), parent); }

TabPage<ProfilePageInputs> createProfilePage(const ProfilePageInputs &inputs, QWidget *parent)
{
    return placeholderTab(
        l10n::appL10n().profile(), inputs,
        +[](const ProfilePageInputs &values) -> QStringList {
            const l10n::AppLocalizations &texts = l10n::appL10n();
            QStringList lines{texts.email() + QStringLiteral(": ") + orDash(values.email), orDash(values.planName),
                              texts.balance() + QStringLiteral(": ") + QString::number(values.balance, 'f', 2),
                              texts.expireDate() + QStringLiteral(": ") + orDash(values.expiryDate)};
            if (values.onOpenHelp)
                lines << texts.helpAndSupport();
            if (values.onOpenTerms)
                lines << texts.termsOfService();
            if (values.onOpenPrivacy)
                lines << texts.privacyPolicy();
            return lines;
        },
        parent);
}

SubPageView createDeviceManagementPage(QWidget *parent)
{
    return {new account::DeviceManagementPage(parent), l10n::appL10n().deviceManagement()};
}

SubPageView createOrderHistoryPage(QWidget *parent)
{
    return {new store::OrderHistoryPage(true, parent), l10n::appL10n().orderHistory()};
}

SubPageView createNetworkToolsPage(QWidget *parent)
{
    return {new tools::NetworkToolsPage(parent), l10n::appL10n().toolbox()};
}

SubPageView createCheckoutPage(const panel::Plan &plan, std::function<void()> onPaid, QWidget *parent)
{
    return {new store::V2BoardOrderScreen(plan, std::move(onPaid), true, parent), l10n::appL10n().payment()};
}

SubPageView createPlanStorePage(std::function<void(panel::Plan)> onChoosePlan, QWidget *parent)
{
    auto choose = [onChoosePlan = std::move(onChoosePlan)](const panel::Plan &plan) { onChoosePlan(plan); };
    return {new store::PlanStorePage(std::move(choose), true, parent), l10n::appL10n().planStore()};
}

SubPageView createConnectionHistoryPage(QWidget *parent)
{
    return {new connection::ConnectionHistoryPage(parent), l10n::appL10n().connectionHistory()};
}

void showChangePasswordDialog(QWidget *context)
{
    const l10n::AppLocalizations &texts = l10n::appL10n();
    ConfirmDialog::show(context, {texts.resetPassword(), texts.password(), texts.confirm(), texts.cancel()});
}

void showDeleteAccountDialog(QWidget *context)
{
    const l10n::AppLocalizations &texts = l10n::appL10n();
    DialogRoute *route =
        ConfirmDialog::show(context, {texts.deleteAccount(), texts.deleteAccount(), texts.confirm(), texts.cancel()});
    QPointer<QWidget> guard(context);
    QObject::connect(route, &DialogRoute::closed, context, [guard](const QVariant &result) {
        if (guard && result.toBool())
            showWarningToast(guard, QStringLiteral("Please contact support to delete your account"));
    });
}

} // namespace solvane::shell
