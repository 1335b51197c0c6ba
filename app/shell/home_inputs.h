#pragma once

#include "engine/proxy_node.h"
#include "engine/route_mode.h"
#include "engine/share_links.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace solvane::shell {

// The values and callbacks the signed-in shell hands its home page, made anew
// on every rebuild.

struct ConnectionView {
    bool isConnected = false;
    bool isBusy = false;
    bool isDisconnecting = false;
};

struct NodeListView {
    std::optional<engine::NodeList> nodes;
    std::optional<engine::ProxyNode> currentNode;
    bool loading = false;
    bool latencyTesting = false;
    QString searchText;
    QSet<QString> favourites;
    std::optional<QString> lastUsedNode;
    engine::RouteMode routeMode = engine::RouteMode::rule;
};

struct HomeAccountSummary {
    std::optional<QString> email;
    std::optional<QString> planName;
    double balance = 0.0;
    std::optional<QString> expiryDate;
    double totalGb = 500.0;
    double usedGb = 0.0;
};

struct HomeActions {
    std::function<void()> toggleConnection;
    std::function<void(engine::ProxyNode)> selectNode;
    std::function<void(engine::RouteMode)> changeRouteMode;
    std::function<void()> reloadNodes;
    std::function<void()> runLatencyTest;
    std::function<void(QString)> setSearchText;
    std::function<void()> smartConnect;
    std::function<void(QString)> toggleFavorite;
};

struct HomeInputs {
    ConnectionView connection;
    NodeListView nodeList;
    HomeAccountSummary summary;
    HomeActions actions;
    std::function<void()> onOpenHistory;
};

} // namespace solvane::shell
