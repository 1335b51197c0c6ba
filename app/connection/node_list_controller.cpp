/*
 * Holds the account's node list and runs loading, latency tests and connecting as coroutines,
 * whose outcome reaches the views through changed and toastRequested. Every new list passes
 * through assignNodes, which moves m_listGeneration on so that late latency results for an older
 * list are dropped. The current node and the route mode are kept by the connector. The controller
 * can be destroyed while a coroutine is suspended, so code that uses members after a co_await
 * checks a QPointer first.
 */
#include "connection/node_list_controller.h"

#include "diagnostics/error_hooks.h"
#include "engine/subscription_node_service.h"
#include "l10n/app_locale.h"
#include "settings/settings_service.h"
#include "util/logger.h"

#include <QPointer>

namespace solvane::connection {
namespace {

const QString kNodeListControllerTag = QStringLiteral("RootShellNew");

QString describe(const std::exception &error) { return QString::fromStdString(error.what()); }

// Name and other fields are left out on purpose of the comparison: a node that was renamed still
// counts as the same one.
bool sameEndpoint(const engine::ProxyNode &a, const engine::ProxyNode &b)
{
    return a.server == b.server && a.port == b.port;
}

} // namespace

NodeListController::NodeListController(NodeConnector &connector, LatencyTest &latencyTest, QObject *parent)
    : QObject(parent)
    , m_connector(connector)
    , m_latencyTest(latencyTest)
{
}

// Emits nothing itself; each caller emits changed once the rest of its state is set.
void NodeListController::assignNodes(engine::NodeList nodes)
{
    m_nodes = std::move(nodes);
    ++m_listGeneration;
}

void NodeListController::setNodes(engine::NodeList nodes)
{
    assignNodes(std::move(nodes));
    Q_EMIT changed();
}

QCoro::Task<> NodeListController::loadNodes(bool forceRefresh) { co_await loadNodesReportingFailure(forceRefresh); }

// A failure comes back as text instead of an exception, so loadNodes can drop it and reloadNodes
// can show it. None is also the answer when the controller was destroyed during the load.
QCoro::Task<std::optional<QString>> NodeListController::loadNodesReportingFailure(bool forceRefresh)
{
    if (m_loadingNodes)
        co_return std::nullopt;
    m_loadingNodes = true;
    Q_EMIT changed();
    QPointer self(this);
    engine::SubscriptionNodeService &service = engine::SubscriptionNodeService::instance();
    std::optional<QString> failure;
    try {
        engine::NodeList nodes;
        bool expired = false;
        if (forceRefresh) {
            // The caches are replaced only by what the panel answers: a failed
            // reload keeps the nodes shown and cached.
            nodes = co_await service.refreshNodes();
        } else {
            engine::SubscriptionNodeService::FastLoad fast = co_await service.fastLoadNodes();
            nodes = std::move(fast.nodes);
            expired = fast.expired;
        }
        if (!self)
            co_return std::nullopt;
        // Copied and not moved, because nodes is still read below to choose a first current node.
        assignNodes(nodes);
        // The expired nodes are already in place, and the refresh runs detached, so this load ends
        // without waiting for it. After a forced load expired is still false and no refresh
        // follows.
        if (expired && !m_backgroundRefreshing)
            diagnostics::runDetached(refreshNodesInBackground());
        // A forced reload keeps the current node as it is.
        if (!nodes.isEmpty() && !m_connector.currentNode())
            m_connector.setCurrentNode(nodes.first());
    } catch (const std::exception &error) {
        failure = describe(error);
        util::logLine(kNodeListControllerTag, QStringLiteral("Failed to load nodes: ") + *failure);
    }
    // Checked again because an exception skips the check inside the try block. Success and failure
    // both pass through here, so the loading flag is cleared either way.
    if (!self)
        co_return std::nullopt;
    m_loadingNodes = false;
    Q_EMIT changed();
    co_return failure;
}

QCoro::Task<> NodeListController::refreshNodesInBackground()
{
    if (m_backgroundRefreshing)
        co_return;
    m_backgroundRefreshing = true;
    util::logLine(kNodeListControllerTag, QStringLiteral("Background refresh started"));
    QPointer self(this);
    try {
        const engine::NodeList list = co_await engine::SubscriptionNodeService::instance().fetchNodes(true);
        // An empty answer changes nothing: the list shown and the current node both stay.
        if (self && !list.isEmpty()) {
            // The new list holds new node objects: the current one is found again by where it points.
            if (const std::optional<engine::ProxyNode> current = m_connector.currentNode()) {
                const auto match = std::find_if(list.begin(), list.end(),
                                                [&](const engine::ProxyNode &node) { return sameEndpoint(node, *current); });
                // The list is not empty here, so first() is valid. When there is no current node,
                // this step is skipped and none is chosen.
                m_connector.setCurrentNode(match != list.end() ? *match : list.first());
            }
            assignNodes(list);
            Q_EMIT changed();
            util::logLine(kNodeListControllerTag, QStringLiteral("Background refresh completed: %1 nodes").arg(list.size()));
        }
    } catch (const std::exception &error) {
        util::logLine(kNodeListControllerTag, QStringLiteral("Background refresh failed: ") + describe(error));
    }
    if (self)
        m_backgroundRefreshing = false;
}

QCoro::Task<> NodeListController::reloadNodes()
{
    // A load already running answers for itself; this click starts nothing.
    if (m_loadingNodes)
        co_return;
    QPointer self(this);
    // A refused load would also return none and be announced as a success, which is why a running
    // load is ruled out above.
    const std::optional<QString> failure = co_await loadNodesReportingFailure(true);
    if (!self)
        co_return;
    const l10n::AppLocalizations &texts = l10n::appL10n();
    if (failure)
        Q_EMIT toastRequested(ui::ToastType::error, texts.error() + QStringLiteral(": ") + *failure);
    else
        Q_EMIT toastRequested(ui::ToastType::success, texts.success());
}

QCoro::Task<> NodeListController::selectNode(engine::ProxyNode node)
{
    // The choice is set and announced first, so views can show it while the connect is still
    // running. Storing the name is detached and does not hold up the connect; node is moved only
    // in the last step, after its name was read.
    m_connector.setCurrentNode(node);
    Q_EMIT changed();
    diagnostics::runDetached(settings::SettingsService::instance().setLastUsedNode(node.name));
    co_await m_connector.connectNode(std::move(node));
}

void NodeListController::toggleFavorite(const QString &name)
{
    diagnostics::runDetached(settings::SettingsService::instance().toggleFavoriteNode(name));
    Q_EMIT changed();
}

void NodeListController::setSearchText(const QString &text)
{
    m_searchText = text;
    Q_EMIT changed();
}

QCoro::Task<> NodeListController::changeRouteMode(engine::RouteMode mode)
{
    if (mode == m_connector.routeMode())
        co_return;
    // Must come before the reconnect below, because the connector passes its own mode to every
    // connect.
    m_connector.setRouteMode(mode);
    // Any mode other than global is stored as "rule".
    diagnostics::runDetached(settings::SettingsService::instance().setRouteMode(
        mode == engine::RouteMode::global ? QStringLiteral("global") : QStringLiteral("rule")));
    Q_EMIT changed();
    if (!m_connector.isConnected())
        co_return;
    // connectNode reconnects when already connected, which is how the new mode takes effect.
    // Without a current node the mode waits for the next connect.
    if (std::optional<engine::ProxyNode> current = m_connector.currentNode())
        co_await m_connector.connectNode(std::move(*current));
}

LatencyTest::ResultHandler NodeListController::latencyApplier()
{
    // The generation is fixed when the handler is made, so make it together with the list given to
    // the test. A handler made at generation 4 ignores its results once assignNodes has moved the
    // counter to 5.
    return [self = QPointer(this), generation = m_listGeneration](qsizetype index, int latencyMs) {
        // A list replaced since the test began holds other nodes: the result is not theirs.
        if (!self || self->m_listGeneration != generation || !self->m_nodes || index >= self->m_nodes->size())
            return;
        (*self->m_nodes)[index].latencyMs = latencyMs;
        Q_EMIT self->changed();
    };
}

QCoro::Task<> NodeListController::runLatencyTest()
{
    if (m_latencyTestBusy)
        co_return;
    const l10n::AppLocalizations &texts = l10n::appL10n();
    if (!m_nodes || m_nodes->isEmpty()) {
        Q_EMIT toastRequested(ui::ToastType::warning, texts.noServersAvailable());
        co_return;
    }
    m_latencyTestBusy = true;
    Q_EMIT changed();
    util::logLine(kNodeListControllerTag, QStringLiteral("Starting latency test for %1 nodes").arg(m_nodes->size()));
    QPointer self(this);
    try {
        // The test works on its own copy of the list, so m_nodes may be replaced while it runs.
        co_await m_latencyTest.batchLatencyTest(*m_nodes, latencyApplier());
        util::logLine(kNodeListControllerTag, QStringLiteral("Latency test completed"));
        if (self) {
            Q_EMIT changed();
            Q_EMIT toastRequested(ui::ToastType::success, l10n::appL10n().latencyTestCompleted());
        }
    } catch (const std::exception &error) {
        util::logLine(kNodeListControllerTag, QStringLiteral("Latency test failed: ") + describe(error));
        if (self)
            Q_EMIT toastRequested(ui::ToastType::error, l10n::appL10n().error() + QStringLiteral(": ") + describe(error));
    }
    if (!self)
        co_return;
    // Reached after a failure as well, since the exception is caught above, so the next test is
    // not blocked.
    m_latencyTestBusy = false;
    Q_EMIT changed();
}

QCoro::Task<> NodeListController::smartConnect()
{
    if (!m_nodes || m_nodes->isEmpty())
        co_return;
    QPointer self(this);
    std::optional<engine::ProxyNode> best = LatencyTest::bestNode(*m_nodes);
    if (!best) {
        // Nothing measured yet: measure first. A test already running is not waited for.
        Q_EMIT toastRequested(ui::ToastType::info, l10n::appL10n().testLatency());
        m_latencyTestBusy = true;
        Q_EMIT changed();
        try {
            co_await m_latencyTest.batchLatencyTest(*m_nodes, latencyApplier());
            if (self)
                Q_EMIT changed();
        } catch (const std::exception &error) {
            // Only logged: if there is still no best node afterwards, the warning below tells the
            // user.
            util::logLine(kNodeListControllerTag, QStringLiteral("Smart connect latency test failed: ") + describe(error));
        }
        if (!self)
            co_return;
        m_latencyTestBusy = false;
        Q_EMIT changed();
        // Chosen from the list as it is now, which may have been replaced during the test. Results
        // dropped by latencyApplier then play no part.
        if (m_nodes)
            best = LatencyTest::bestNode(*m_nodes);
    }
    if (!best) {
        Q_EMIT toastRequested(ui::ToastType::warning, l10n::appL10n().noServersAvailable());
        co_return;
    }
    QString text = l10n::appL10n().smartConnectLabel() + QStringLiteral(": ") + best->name;
    if (const std::optional<int> shown = scaledLatency(best->latencyMs))
        text += QStringLiteral(" (%1ms)").arg(*shown);
    // A QCoro task starts running when it is called, so the node is already selected and the
    // connect begun when the toast goes out; the co_await then waits for the rest.
    QCoro::Task<> connecting = selectNode(*best);
    Q_EMIT toastRequested(ui::ToastType::success, text);
    co_await std::move(connecting);
}

} // namespace solvane::connection
