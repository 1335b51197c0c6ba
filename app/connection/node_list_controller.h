#pragma once

#include "connection/latency_test.h"
#include "connection/node_connector.h"
#include "engine/share_links.h"
#include "ui/toast.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace solvane::connection {

// The node list of the signed-in shell: the account's nodes (cached at once,
// refreshed in the background), the current node, favourites, search text,
// route mode, latency tests and smart connect. The connection itself belongs
// to the controller behind NodeConnector.
class NodeListController : public QObject {
    Q_OBJECT
public:
    explicit NodeListController(NodeConnector &connector, LatencyTest &latencyTest = LatencyTest::instance(),
                                QObject *parent = nullptr);

    // None until the first load; in subscription order.
    const std::optional<engine::NodeList> &nodes() const { return m_nodes; }
    std::optional<engine::ProxyNode> currentNode() const { return m_connector.currentNode(); }
    engine::RouteMode routeMode() const { return m_connector.routeMode(); }
    bool loadingNodes() const { return m_loadingNodes; }
    bool backgroundRefreshing() const { return m_backgroundRefreshing; }
    bool latencyTestBusy() const { return m_latencyTestBusy; }
    const QString &searchText() const { return m_searchText; }

    // Forced: the nodes asked of the panel afresh; a failure leaves the list
    // and the caches as they were. Otherwise the cached nodes at once,
    // refreshed in the background when expired. Failures are only logged.
    QCoro::Task<> loadNodes(bool forceRefresh = false);
    // A fresh list replaces the shown one; the current node is found again by
    // server and port, else the first node becomes current.
    QCoro::Task<> refreshNodesInBackground();
    // The refresh action: a forced load that ends in a toast of its outcome,
    // the failure's text when the panel could not be reached.
    QCoro::Task<> reloadNodes();
    // The list the connection controller fetched when it connected with none loaded.
    void setNodes(engine::NodeList nodes);

    QCoro::Task<> selectNode(engine::ProxyNode node);
    void toggleFavorite(const QString &name);
    void setSearchText(const QString &text);
    // Stores the mode; a running connection is rebuilt with it.
    QCoro::Task<> changeRouteMode(engine::RouteMode mode);

    QCoro::Task<> runLatencyTest();
    // Connects the fastest node, testing the list first when nothing was measured.
    QCoro::Task<> smartConnect();

Q_SIGNALS:
    // The state changed; views rebuild.
    void changed();
    void toastRequested(solvane::ui::ToastType kind, const QString &text);

private:
    // loadNodes with the failure's text; none after a success or when a load was running.
    QCoro::Task<std::optional<QString>> loadNodesReportingFailure(bool forceRefresh);
    // Replaces the list; latency results of a test on the old list no longer apply.
    void assignNodes(engine::NodeList nodes);
    // Applies one latency result, while the list it was measured on is still shown.
    LatencyTest::ResultHandler latencyApplier();

    NodeConnector &m_connector;
    LatencyTest &m_latencyTest;
    std::optional<engine::NodeList> m_nodes;
    // Moves on with every new list.
    quint64 m_listGeneration = 0;
    bool m_loadingNodes = false;
    bool m_backgroundRefreshing = false;
    bool m_latencyTestBusy = false;
    QString m_searchText;
};

} // namespace solvane::connection
