#pragma once

#include "connection/session_traffic.h"
#include "engine/proxy_node.h"
#include "engine/route_mode.h"
#include "engine/share_links.h"
#include "engine/tunnel_mode.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace solvane::engine {
class ProxyCoreService;
class UserSubscriptionService;
} // namespace solvane::engine

namespace solvane::platform {
class Timer;
}

namespace solvane::settings {
class SettingsService;
}

namespace solvane::connection {

// What the free-mode screen tells the user; the view turns it into a toast.
enum class FreeModeNoticeKind { success, error, warning };

// The free mode's own connection control, simpler than the signed-in one: two
// flags instead of a status, fixed settling waits after each connect and
// disconnect, a route mode that lives only as long as the screen, and session
// records that carry the node's address and the core's access log.
//
// Leaving the screen (dispose) does not disconnect: a free-mode connection
// outlives its screen.
class FreeModeController : public QObject {
    Q_OBJECT
public:
    // The core is asked whether it came up this long after a connect.
    static constexpr std::chrono::milliseconds kConnectSettle{500};
    // Pause after a disconnect before the screen counts as disconnected.
    static constexpr std::chrono::milliseconds kDisconnectSettle{300};

    FreeModeController(engine::ProxyCoreService &core, engine::UserSubscriptionService &subscriptions,
                       settings::SettingsService &settings, QObject *parent = nullptr);
    // Over the process-wide services.
    explicit FreeModeController(QObject *parent = nullptr);
    ~FreeModeController() override;

    engine::ProxyCoreService &core() const { return m_core; }
    engine::UserSubscriptionService &subscriptions() const { return m_subscriptions; }

    bool isConnected() const { return m_connected; }
    bool isBusy() const { return m_busy; }
    bool isLoadingSubscriptions() const { return m_loadingSubscriptions; }
    bool isLatencyTesting() const { return m_latencyTesting; }
    const std::optional<engine::ProxyNode> &selectedNode() const { return m_selectedNode; }
    engine::RouteMode routeMode() const { return m_routeMode; }
    const QSet<QString> &collapsedSubscriptionIds() const { return m_collapsedIds; }
    std::optional<qint64> sessionStartMs() const { return m_sessionStartMs; }
    double uploadMb() const { return m_sessionTraffic.uploadMb(); }
    double downloadMb() const { return m_sessionTraffic.downloadMb(); }
    bool isStatsPollRunning() const { return m_statsTimer != nullptr; }
    bool isDisposed() const { return m_disposed; }

    // Start: follows the airport configuration and the core's state, then puts
    // back a system proxy left by an earlier run and loads the subscriptions,
    // neither waited for.
    void init();
    // Stops following and polling; the core stays as it is.
    void dispose();

    QCoro::Task<> toggleConnection();
    QCoro::Task<> reconnect();
    void selectNode(const engine::ProxyNode &node);
    void setRouteMode(engine::RouteMode mode);
    QCoro::Task<> changeTunnelMode(engine::TunnelMode mode);
    void handleTunnelState(bool connected);
    void toggleSubscriptionGroup(const QString &subscriptionId);

    void startStatsTimer();
    void stopStatsTimer();
    void pollStats();
    QCoro::Task<> recordSession();

    // After the node list changed: the first node with the selected node's
    // name takes its place (the list holds new objects); with nothing
    // selected, the first node.
    void keepSelectedNode();
    QCoro::Task<> loadSubscriptions();
    QCoro::Task<> recoverProxy();

    // Flags the subscription actions and the latency test set.
    void setLoadingSubscriptions(bool loading);
    void setLatencyTesting(bool testing);
    // A latency result landed in the kept node at index of that subscription.
    void reportNodeLatency(const QString &subscriptionId, qsizetype index);
    void notify(FreeModeNoticeKind kind, const QString &message);
    // Something outside the flags changed: views rebuild.
    void touch();
    // The subscriptions, their nodes or the groups' layout changed as well.
    void touchList();

Q_SIGNALS:
    void stateChanged();
    void listChanged();
    void noticeRaised(solvane::connection::FreeModeNoticeKind kind, const QString &message);
    void nodeLatencyChanged(const QString &subscriptionId, qsizetype index);

private:
    bool mounted() const { return !m_disposed; }
    // Connects the selected node and waits for the core to settle; a session
    // starts when it came up. Answers whether it did.
    QCoro::Task<bool> connectSelected();
    // Records the running session, stops the core and waits for it to settle.
    QCoro::Task<> closeSession();
    void beginSession();
    void resetSession();
    void showConnectFailure();
    void readCoreConnection();

    engine::ProxyCoreService &m_core;
    engine::UserSubscriptionService &m_subscriptions;
    settings::SettingsService &m_settings;

    bool m_connected = false;
    bool m_busy = false;
    bool m_loadingSubscriptions = false;
    bool m_latencyTesting = false;
    bool m_disposed = false;
    std::optional<engine::ProxyNode> m_selectedNode;
    engine::RouteMode m_routeMode = engine::RouteMode::rule;
    QSet<QString> m_collapsedIds;

    // The running session: its start, the node it was connected on (a switch
    // changes the selection before the old session is recorded), its totals.
    std::optional<qint64> m_sessionStartMs;
    std::optional<engine::ProxyNode> m_sessionNode;
    SessionTraffic m_sessionTraffic;
    std::unique_ptr<platform::Timer> m_statsTimer;
    bool m_statsPollInFlight = false;

    QMetaObject::Connection m_airportSubscription;
    QMetaObject::Connection m_tunnelSubscription;
};

} // namespace solvane::connection
