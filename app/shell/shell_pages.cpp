// Stand-ins for the pages other parts of the application provide: each shows
// its title and the values the shell hands it, so the shell's wiring can be
// seen and tested before the real page is wired in here.

#include "shell/shell_pages.h"

#include "connection/connection_controller.h"
#include "l10n/app_locale.h"
#include "shell/placeholder_page.h"
#include "shell/ui/dialogs.h"
#include "shell/ui/toast.h"

#include <QPointer>

namespace solvane::shell {
namespace {

QString orDash(const std::optional<QString> &value) { return value && !value->isEmpty() ? *value : QStringLiteral("-"); }

QString gb(double value) { return QString::number(value, 'f', 1) + QStringLiteral(" GB"); }

QStringList homeLines(const HomeInputs &inputs)
{
    const l10n::AppLocalizations &texts = l10n::appL10n();
    const ConnectionView &connection = inputs.connection;
    const QString state = connection.isDisconnecting ? texts.disconnect()
                          : connection.isBusy        ? texts.connecting()
                          : connection.isConnected   ? texts.connected()
                                                     : texts.disconnected();
    const NodeListView &list = inputs.nodeList;
    return {state,
            texts.availableRoutes() + QStringLiteral(": ") + QString::number(list.nodes ? list.nodes->size() : 0),
            texts.node() + QStringLiteral(": ") + (list.currentNode ? list.currentNode->name : QStringLiteral("-")),
            list.routeMode == engine::RouteMode::global ? texts.globalMode() : texts.ruleMode(),
            texts.usedTraffic() + QStringLiteral(": ") + gb(inputs.summary.usedGb) + QStringLiteral(" / ") +
                gb(inputs.summary.totalGb),
            texts.expireDate() + QStringLiteral(": ") + orDash(inputs.summary.expiryDate)};
}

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

TabPage<HomeInputs> createHomePage(const HomeInputs &inputs, const connection::ConnectionController &, QWidget *parent)
{
    return placeholderTab(l10n::appL10n().connect(), inputs, &homeLines, parent);
}

TabPage<SubscriptionPageInputs> createSubscriptionPage(const SubscriptionPageInputs &inputs, QWidget *parent)
{
    return placeholderTab(
        l10n::appL10n().subscription(), inputs,
        +[](const SubscriptionPageInputs &values) -> QStringList {
            const l10n::AppLocalizations &texts = l10n::appL10n();
            return {orDash(values.planName),
                    texts.expireDate() + QStringLiteral(": ") + orDash(values.expiryDate),
                    texts.usedTraffic() + QStringLiteral(": ") + gb(values.usedGb) + QStringLiteral(" / ") +
                        gb(values.totalGb)};
        },
        parent);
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
    const QString title = l10n::appL10n().deviceManagement();
    return {new PlaceholderPage(title, parent), title};
}

SubPageView createOrderHistoryPage(QWidget *parent)
{
    const QString title = l10n::appL10n().orderHistory();
    return {new PlaceholderPage(title, parent), title};
}

SubPageView createNetworkToolsPage(QWidget *parent)
{
    const QString title = l10n::appL10n().toolbox();
    return {new PlaceholderPage(title, parent), title};
}

SubPageView createCheckoutPage(const panel::Plan &plan, std::function<void()>, QWidget *parent)
{
    const QString title = l10n::appL10n().payment();
    auto *page = new PlaceholderPage(title, parent);
    page->setLines({plan.name});
    return {page, title};
}

SubPageView createPlanStorePage(std::function<void(panel::Plan)>, QWidget *parent)
{
    const QString title = l10n::appL10n().planStore();
    return {new PlaceholderPage(title, parent), title};
}

SubPageView createConnectionHistoryPage(QWidget *parent)
{
    const QString title = l10n::appL10n().connectionHistory();
    return {new PlaceholderPage(title, parent), title};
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
