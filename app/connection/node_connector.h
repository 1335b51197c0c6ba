#pragma once

#include "engine/proxy_node.h"
#include "engine/route_mode.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace solvane::connection {

// What the node list needs of the connection controller: the node and route
// mode of the running or next connection, whether it is connected, and the
// connect of a node.
class NodeConnector {
public:
    virtual ~NodeConnector() = default;

    // Connects node; reconnects when connected; does nothing while an
    // operation of the controller is running.
    virtual QCoro::Task<> connectNode(engine::ProxyNode node) = 0;
    // Whether the status is connected.
    virtual bool isConnected() const = 0;

    virtual const std::optional<engine::ProxyNode> &currentNode() const = 0;
    virtual void setCurrentNode(std::optional<engine::ProxyNode> node) = 0;
    // Passed to every connect.
    virtual engine::RouteMode routeMode() const = 0;
    virtual void setRouteMode(engine::RouteMode mode) = 0;
};

} // namespace solvane::connection
