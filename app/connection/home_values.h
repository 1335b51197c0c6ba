#pragma once

#include "connection/shell_status.h"
#include "engine/proxy_node.h"
#include "engine/route_mode.h"
#include "engine/share_links.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace solvane::connection {

// What the home page shows of the connection. The error text is the shell's
// failure text while it is in the error state, shown under "Disconnected".
struct ConnectionView {
    bool isConnected = false;
    bool isBusy = false;
    bool isDisconnecting = false;
    QString errorText;

    // The view of a shell status and busy flag; the text counts only in the error status.
    static ConnectionView of(ShellStatus status, bool busy, const QString &statusText = {});

    bool operator==(const ConnectionView &) const = default;
};

// The node panel's inputs.
struct NodeListView {
    std::optional<engine::NodeList> nodes;
    std::optional<engine::ProxyNode> currentNode;
    bool loading = false;
    bool latencyTesting = false;
    QString searchText;
    QSet<QString> favourites;
    std::optional<QString> lastUsedNode;
    engine::RouteMode routeMode = engine::RouteMode::rule;

    bool operator==(const NodeListView &) const = default;
};

// The account figures the page warns about.
struct HomeAccountSummary {
    QString email;
    QString planName;
    double balance = 0.0;
    std::optional<QString> expiryDate;
    double totalGb = 500.0;
    double usedGb = 0.0;
};

// What a press on the page asks of the shell.
struct HomeActions {
    std::function<void()> toggleConnection;
    std::function<void(const engine::ProxyNode &)> selectNode;
    std::function<void(engine::RouteMode)> changeRouteMode;
    std::function<void()> reloadNodes;
    std::function<void()> runLatencyTest;
    std::function<void(const QString &)> setSearchText;
    std::function<void()> smartConnect;
    std::function<void(const QString &)> toggleFavorite;
};

} // namespace solvane::connection
