#pragma once

#include "connection/node_connector.h"
#include "connection/session_traffic.h"
#include "connection/shell_status.h"
#include "connection/traffic_sample.h"
#include "engine/proxy_node.h"
#include "engine/route_mode.h"
#include "engine/share_links.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace solvane::engine {
class ProxyCoreService;
class SubscriptionNodeService;
} // namespace solvane::engine

namespace solvane::platform {
class Timer;
}

namespace solvane::settings {
class SettingsService;
}

namespace solvane::connection {

// The signed-in shell's connection control: the status and its text, the busy
// guard that keeps connects and disconnects apart, the session's clock and
// traffic totals with the traffic poll, agreement with the core's own state,
// and a history record for every finished session. Everything goes through
// the core facade; views read the state and listen to the signals.
//
// A session belongs to the node it was connected on. The current node may
// already name the next node (a tap in the list sets it before the reconnect),
// so the session keeps its own.
class ConnectionController : public QObject, public NodeConnector {
    Q_OBJECT
public:
    // A press with no current node waits this long for the account's nodes.
    static constexpr std::chrono::milliseconds kNodeFetchLimit{15'000};
    // Settling time after a connect of a chosen node, before the next may start.
    static constexpr std::chrono::milliseconds kConnectNodePause{300};
    // Core reports closer than this to the last status change are echoes of it.
    static constexpr std::chrono::milliseconds kTunnelEventGap{500};
    // The start-up check waits this long for the shell to settle.
    static constexpr std::chrono::milliseconds kReconcileDelay{100};
    // A session shorter than a second with no more traffic than this is not kept.
    static constexpr double kNegligibleMb = 0.0001;

    ConnectionController(engine::ProxyCoreService &core, settings::SettingsService &settings,
                         engine::SubscriptionNodeService &nodeService, QObject *parent = nullptr);
    // Over the process-wide services.
    explicit ConnectionController(QObject *parent = nullptr);
    ~ConnectionController() override;

    ShellStatus status() const { return m_status; }
    const QString &statusText() const { return m_statusText; }
    bool isBusy() const { return m_busy; }
    bool isConnected() const override { return m_status == ShellStatus::connected; }
    const std::optional<engine::ProxyNode> &currentNode() const override { return m_currentNode; }
    // The node list sets it when the user picks a node, before connectNode.
    void setCurrentNode(std::optional<engine::ProxyNode> node) override;
    engine::RouteMode routeMode() const override { return m_routeMode; }
    // Used by the next connect; the node list reconnects when it changes.
    void setRouteMode(engine::RouteMode mode) override { m_routeMode = mode; }
    const TrafficSample &trafficSample() const { return m_trafficSample; }

    // The connect button and the tray: disconnects when connected, else
    // connects the current node, or the first of the account's nodes.
    QCoro::Task<> toggleConnection();
    // Connects a chosen node; when connected, closes the running session first.
    // Does nothing while busy.
    QCoro::Task<> connectNode(engine::ProxyNode node) override;
    // One connect attempt; every failure ends in the error status.
    QCoro::Task<> performConnect(engine::ProxyNode node);
    bool canConnect(const engine::ProxyNode &) const { return true; }
    // Closes the session's accounting and stores it when it carried anything.
    QCoro::Task<> recordSession();
    void startStatsTimer();
    void stopStatsTimer();
    // At shell start: puts back a system proxy left by an earlier run, then
    // reconcileWithCore().
    QCoro::Task<> syncWithCore();
    QCoro::Task<> reconcileWithCore();
    // A state from the core's tunnel-state stream.
    void onTunnelStateChanged(bool connected);
    // The shell is closing: no more updates; the core is disconnected without
    // recording the session.
    void dispose();

Q_SIGNALS:
    // Status, text, busy flag or current node changed.
    void stateChanged();
    void trafficSampleChanged(const solvane::connection::TrafficSample &sample);
    // A press without a current node fetched these; the node list takes them.
    void nodesFetched(const solvane::engine::NodeList &nodes);

private:
    bool mounted() const { return !m_disposed; }
    void setStatus(ShellStatus status, const QString &text);
    void setBusy(bool busy);
    void beginSession(const std::optional<engine::ProxyNode> &node);
    void endSession();
    void publishSample(const TrafficSample &sample);
    void onStatsTick();
    QString connectedText(const engine::ProxyNode &node) const;
    QCoro::Task<engine::NodeList> fetchNodesWithinLimit();
    // Runs a task nobody waits for; a failure is logged.
    static void runDetached(QCoro::Task<> task, const QString &what);

    engine::ProxyCoreService &m_core;
    settings::SettingsService &m_settings;
    engine::SubscriptionNodeService &m_nodeService;

    ShellStatus m_status = ShellStatus::disconnected;
    QString m_statusText;
    bool m_busy = false;
    bool m_disposed = false;
    std::optional<engine::ProxyNode> m_currentNode;
    engine::RouteMode m_routeMode = engine::RouteMode::rule;

    // The running session: when it began, the node it runs on, what it carried.
    std::optional<qint64> m_sessionStartMs;
    std::optional<engine::ProxyNode> m_sessionNode;
    SessionTraffic m_sessionTraffic;

    // The last tick's values.
    TrafficSample m_trafficSample;
    std::unique_ptr<platform::Timer> m_statsTimer;
    bool m_statsTickBusy = false;
    // Monotonic time of the last status change taken from the core or of the last connect result.
    std::optional<qint64> m_lastTunnelEventMs;
    QMetaObject::Connection m_tunnelStateSubscription;
};

} // namespace solvane::connection
