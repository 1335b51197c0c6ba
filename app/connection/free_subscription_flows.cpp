/*
 * Runs the dialogs that add, rename and manage subscriptions as coroutines. The add and rename
 * flows show the same dialog and hand its answer to the subscriptions object; the manager flow
 * opens a sheet and, when that returns a subscription to rename, goes on into the rename flow. The
 * page or the subscriptions object can be destroyed while a dialog is open, so the flows hold
 * QPointers across co_await and end quietly when one they check is null.
 */
#include "connection/free_subscription_flows.h"

#include "connection/free_mode_controller.h"
#include "connection/free_mode_subscriptions.h"
#include "connection/subscription_dialog.h"
#include "connection/subscription_manager_sheet.h"
#include "connection/subscription_url.h"
#include "l10n/app_locale.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace solvane::connection {
namespace {

// The clipboard's text when it could be added as it stands.
QString clipboardPrefill()
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? clipboard->text() : QString();
    return isValidSubscriptionUrl(text) ? text.trimmed() : QString();
}

} // namespace

QCoro::Task<> addSubscriptionFromDialog(QWidget *context, FreeModeSubscriptions &subscriptions)
{
    QPointer<QWidget> view(context);
    QPointer<FreeModeSubscriptions> actions(&subscriptions);
    const std::optional<SubscriptionDialogAnswer> answer =
        co_await showSubscriptionDialog(context, clipboardPrefill(), QString(), true);
    if (!answer || !view || !actions)
        co_return;
    // The clipboard check covers only the prefill; the URL may have been typed or edited since, so
    // the answer is tested again before it is added.
    if (!isValidSubscriptionUrl(answer->url)) {
        // The same words in every language.
        actions->controller().notify(FreeModeNoticeKind::error,
                                     l10n::appL10n().operationFailed(QStringLiteral("Invalid URL")));
        co_return;
    }
    const QString name = answer->name.isEmpty() ? subscriptionDisplayName(answer->url) : answer->name;
    co_await actions->addUserSubscription(answer->url, name);
}

// The subscription is taken by value so that the coroutine frame owns it: its id is needed after
// the dialog closes, when the caller's object may be gone.
QCoro::Task<> renameSubscriptionFromDialog(QWidget *context, FreeModeSubscriptions &subscriptions,
                                           engine::UserSubscription subscription)
{
    QPointer<FreeModeSubscriptions> actions(&subscriptions);
    const std::optional<SubscriptionDialogAnswer> answer =
        co_await showSubscriptionDialog(context, subscription.url, subscription.name, false);
    if (!answer || !actions)
        co_return;
    actions->renameSubscription(subscription.id, answer->name);
}

QCoro::Task<> showSubscriptionManager(QWidget *context, FreeModeSubscriptions &subscriptions)
{
    QPointer<QWidget> view(context);
    QPointer<FreeModeSubscriptions> actions(&subscriptions);
    const std::optional<engine::UserSubscription> toRename = co_await SubscriptionManagerSheet::open(context, subscriptions);
    if (toRename && view && actions)
        co_await renameSubscriptionFromDialog(view, *actions, *toRename);
}

} // namespace solvane::connection
