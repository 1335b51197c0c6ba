/*
 * Carries out the user's actions on subscriptions (add, refresh, delete, rename) and a latency
 * test over all their nodes. The subscription service does the work and holds the data; the
 * outcome goes to the controller as flags, notices and a renewed node selection. Actions that
 * replace or remove nodes end in keepSelectedNode(), because the selection is a copy that must be
 * matched with the new list. The coroutines test a QPointer after waiting, since the screen may be
 * gone by then.
 */
#include "connection/free_mode_subscriptions.h"

#include "connection/free_mode_controller.h"
#include "connection/latency_test.h"
#include "connection/subscription_url.h"
#include "diagnostics/error_hooks.h"
#include "engine/user_subscription_service.h"
#include "l10n/app_locale.h"
#include "platform/clock.h"
#include "util/logger.h"

#include <QPointer>

#include <vector>

namespace solvane::connection {
namespace {

const QString kFreeModeSubscriptionsTag = QStringLiteral("Driftmoor");

// Where a node of the flat test list is kept.
struct KeptNode {
    QString subscriptionId;
    qsizetype index;
    // A copy from the time of the snapshot, handed back to the service together with the position
    // when a result is stored.
    engine::ProxyNode node;
};

// Flattens the lists in subscription order and remembers each node's origin. With two nodes in A
// and three in B, flat index 3 is B's node at index 1.
std::vector<KeptNode> keptNodes(const engine::UserSubscriptionService &service)
{
    std::vector<KeptNode> kept;
    for (const engine::UserSubscription &record : service.userSubscriptions()) {
        // value() gives an empty list for a subscription without kept nodes, which then adds
        // nothing.
        const engine::NodeList nodes = service.nodesBySubscriptionId().value(record.id);
        for (qsizetype i = 0; i < nodes.size(); ++i)
            kept.push_back({record.id, i, nodes[i]});
    }
    return kept;
}

} // namespace

FreeModeSubscriptions::FreeModeSubscriptions(FreeModeController &controller, LatencyTest &latencyTest)
    : QObject(&controller)
    , m_controller(controller)
    , m_latencyTest(latencyTest)
{
}

FreeModeSubscriptions::FreeModeSubscriptions(FreeModeController &controller)
    : FreeModeSubscriptions(controller, LatencyTest::instance())
{
}

// The strings are taken by value because the coroutine may outlive the caller's own.
QCoro::Task<> FreeModeSubscriptions::addUserSubscription(QString url, QString name)
{
    engine::UserSubscriptionService &service = m_controller.subscriptions();
    QPointer<FreeModeSubscriptions> self(this);
    m_controller.setLoadingSubscriptions(true);

    engine::UserSubscription record;
    record.id = service.newSubscriptionId();
    record.url = url.trimmed();
    record.name = name.trimmed().isEmpty() ? subscriptionDisplayName(record.url) : name.trimmed();
    record.addedAt = QDateTime::fromMSecsSinceEpoch(platform::Clock::instance().nowMs());
    try {
        // The record is not stored until the download has succeeded, so a failure leaves nothing
        // to take back.
        const engine::SubscriptionRefresh refresh = co_await service.refreshUserSubscription(record);
        if (!self)
            co_return;
        // Stores the subscription the refresh returned, not the local record that was sent in.
        service.storeUserSubscription(refresh.subscription);
        m_controller.setLoadingSubscriptions(false);
        // Also picks the first node when nothing was selected, so after a first subscription the
        // user can connect at once.
        m_controller.keepSelectedNode();
        m_controller.notify(FreeModeNoticeKind::success,
                            l10n::appL10n().success() + QStringLiteral(" · ") + l10n::appL10n().nodesCount(refresh.nodes.size()));
    } catch (const engine::EmptySubscriptionError &) {
        if (!self)
            co_return;
        // A subscription that answers without nodes is a warning to the user, not a logged error.
        m_controller.notify(FreeModeNoticeKind::warning, l10n::appL10n().noServersAvailable());
        m_controller.setLoadingSubscriptions(false);
    } catch (...) {
        if (!self)
            co_return;
        const QString error = diagnostics::describeException(std::current_exception());
        util::logLine(kFreeModeSubscriptionsTag, QStringLiteral("Add subscription error: ") + error);
        m_controller.setLoadingSubscriptions(false);
        m_controller.notify(FreeModeNoticeKind::error, l10n::appL10n().operationFailed(error));
    }
}

QCoro::Task<> FreeModeSubscriptions::refreshAllSubscriptions()
{
    engine::UserSubscriptionService &service = m_controller.subscriptions();
    if (service.userSubscriptions().isEmpty())
        co_return;
    QPointer<FreeModeSubscriptions> self(this);
    m_controller.setLoadingSubscriptions(true);
    try {
        co_await service.refreshAllUserSubscriptions();
    } catch (...) {
        // A failed refresh keeps the earlier nodes; only the flag is cleared.
    }
    // One check serves both outcomes, as the controller may have gone during a refresh that failed
    // as well as one that succeeded.
    if (!self)
        co_return;
    m_controller.setLoadingSubscriptions(false);
    m_controller.keepSelectedNode();
}

void FreeModeSubscriptions::deleteSubscription(const QString &id)
{
    try {
        m_controller.subscriptions().removeUserSubscription(id);
    } catch (...) {
        util::logLine(kFreeModeSubscriptionsTag, QStringLiteral("Delete subscription error: ") + diagnostics::describeException(std::current_exception()));
    }
    // Runs after a failed removal too. A selected node whose subscription is gone stays selected
    // unless another list has a node of that name.
    m_controller.keepSelectedNode();
}

void FreeModeSubscriptions::renameSubscription(const QString &id, const QString &name)
{
    engine::UserSubscriptionService &service = m_controller.subscriptions();
    QString newName = name.trimmed();
    // A name of nothing but spaces counts as empty after the trim, and the default is then derived
    // from the stored URL.
    if (newName.isEmpty()) {
        for (const engine::UserSubscription &record : service.userSubscriptions()) {
            if (record.id == id)
                newName = subscriptionDisplayName(record.url);
        }
    }
    try {
        service.renameUserSubscription(id, newName);
    } catch (...) {
        util::logLine(kFreeModeSubscriptionsTag, QStringLiteral("Rename subscription error: ") + diagnostics::describeException(std::current_exception()));
    }
    m_controller.touchList();
}

QCoro::Task<> FreeModeSubscriptions::testLatency()
{
    // Held as a reference of its own, because onResult may run when this object, and m_controller
    // with it, can no longer be reached.
    engine::UserSubscriptionService &service = m_controller.subscriptions();
    // Lives in the coroutine frame, where onResult refers to it; the frame stays alive while the
    // batch is awaited, even if the screen is gone.
    const std::vector<KeptNode> kept = keptNodes(service);
    // One test at a time; without nodes the flag is never raised and no notice appears.
    if (m_controller.isLatencyTesting() || kept.empty())
        co_return;
    QPointer<FreeModeSubscriptions> self(this);
    m_controller.setLatencyTesting(true);

    engine::NodeList nodes;
    // Filled in the order of the snapshot, since onResult finds a node's origin by the index the
    // test reports.
    nodes.reserve(qsizetype(kept.size()));
    for (const KeptNode &entry : kept)
        nodes.append(entry.node);
    // Results may arrive after the screen went away; the service outlives it.
    auto onResult = [self, &service, &kept](qsizetype index, int latencyMs) {
        const KeptNode &entry = kept[std::size_t(index)];
        // The order matters: the latency is stored first, with or without the screen, and the row
        // is reported only if the service accepted the value and this object still exists.
        if (service.setKeptNodeLatency(entry.subscriptionId, entry.index, entry.node, latencyMs) && self)
            self->m_controller.reportNodeLatency(entry.subscriptionId, entry.index);
    };
    // Keeps the error text beyond the catch block, so the flag is cleared in one place before
    // either notice goes out.
    std::optional<QString> failure;
    try {
        co_await m_latencyTest.batchLatencyTest(std::move(nodes), onResult);
    } catch (...) {
        failure = diagnostics::describeException(std::current_exception());
        util::logLine(kFreeModeSubscriptionsTag, QStringLiteral("Latency test error: ") + *failure);
    }
    if (!self)
        co_return;
    m_controller.setLatencyTesting(false);
    if (failure)
        m_controller.notify(FreeModeNoticeKind::error, l10n::appL10n().operationFailed(*failure));
    else
        m_controller.notify(FreeModeNoticeKind::success, l10n::appL10n().latencyTestCompleted());
}

} // namespace solvane::connection
