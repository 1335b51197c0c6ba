/*
 * Links the controllers and the settings to the home page in both directions. Controller signals
 * make it build fresh values and pass them to the page's setters, while presses on the page reach
 * the controllers through the callbacks from actions(). Traffic samples take a path of their own
 * through the shared holder, so a new sample doesn't rebuild the node list.
 */
#include "connection/home_page_binding.h"

#include "connection/connection_controller.h"
#include "connection/home_page.h"
#include "connection/node_list_controller.h"
#include "diagnostics/error_hooks.h"
#include "settings/settings_service.h"
#include "ui/toast.h"

namespace solvane::connection {

HomePageBinding::HomePageBinding(ConnectionController &connection, NodeListController &nodeList,
                                 settings::SettingsService &settings, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_nodeList(nodeList)
    , m_settings(settings)
{
    // The holder starts with the current sample, so its readers have a value before the first
    // change signal.
    m_traffic.setValue(connection.trafficSample());
    connect(&connection, &ConnectionController::trafficSampleChanged, &m_traffic, &TrafficHolder::setValue);
}

ConnectionView HomePageBinding::connectionView() const
{
    return ConnectionView::of(m_connection.status(), m_connection.isBusy(), m_connection.statusText());
}

NodeListView HomePageBinding::nodeListView() const
{
    NodeListView view;
    view.nodes = m_nodeList.nodes();
    view.currentNode = m_nodeList.currentNode();
    view.loading = m_nodeList.loadingNodes();
    view.latencyTesting = m_nodeList.latencyTestBusy();
    view.searchText = m_nodeList.searchText();
    const QStringList &favourites = m_settings.favoriteNodes();
    // Only membership matters to the page, so the order of the settings' list is dropped.
    view.favourites = QSet<QString>(favourites.begin(), favourites.end());
    view.lastUsedNode = m_settings.lastUsedNode();
    view.routeMode = m_nodeList.routeMode();
    return view;
}

// The callbacks capture the controllers, not this binding, so the controllers must outlive them.
// Operations that return a task are started detached, because a press cannot await them; the
// search text and the favourite toggle are plain calls.
HomeActions HomePageBinding::actions()
{
    ConnectionController *connection = &m_connection;
    NodeListController *nodes = &m_nodeList;
    HomeActions actions;
    actions.toggleConnection = [connection] { diagnostics::runDetached(connection->toggleConnection()); };
    actions.selectNode = [nodes](const engine::ProxyNode &node) { diagnostics::runDetached(nodes->selectNode(node)); };
    actions.changeRouteMode = [nodes](engine::RouteMode mode) { diagnostics::runDetached(nodes->changeRouteMode(mode)); };
    actions.reloadNodes = [nodes] { diagnostics::runDetached(nodes->reloadNodes()); };
    actions.runLatencyTest = [nodes] { diagnostics::runDetached(nodes->runLatencyTest()); };
    actions.setSearchText = [nodes](const QString &text) { nodes->setSearchText(text); };
    actions.smartConnect = [nodes] { diagnostics::runDetached(nodes->smartConnect()); };
    actions.toggleFavorite = [nodes](const QString &name) { nodes->toggleFavorite(name); };
    return actions;
}

// Nothing is pushed here: the page shows the values it was built with until the first signal. With
// page as the context object, the connections end when it is destroyed.
void HomePageBinding::attach(HomePage *page)
{
    m_page = page;
    auto showNodes = [this] {
        if (m_page)
            m_page->setNodeList(nodeListView());
    };
    connect(&m_connection, &ConnectionController::stateChanged, page, [this, showNodes] {
        // The connection goes first because the page's setNodeList reads the connected flag that
        // setConnection stores.
        m_page->setConnection(connectionView());
        // The current node lives in the connection controller.
        showNodes();
    });
    connect(&m_nodeList, &NodeListController::changed, page, showNodes);
    connect(&m_settings, &settings::SettingsService::changed, page, showNodes);
    connect(&m_nodeList, &NodeListController::toastRequested, page,
            [this](ui::ToastType kind, const QString &text) { ui::showToast(m_page, text, kind); });
}

} // namespace solvane::connection
