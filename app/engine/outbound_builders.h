#pragma once

#include "engine/proxy_node.h"
#include "util/json.h"

namespace solvane::engine {

// The core's outbound object for a node ({"c", "s", "ss"}), chosen by the exact
// protocol word; an empty object for a protocol the core does not know.
// Throws OutboundTypeError when a parameter has the wrong type. Pure.
util::Json buildOutbound(const ProxyNode &node);

util::Json buildVmessOutbound(const ProxyNode &node);
util::Json buildVlessOutbound(const ProxyNode &node);
util::Json buildTrojanOutbound(const ProxyNode &node);
util::Json buildShadowsocksOutbound(const ProxyNode &node);
util::Json buildHysteria2Outbound(const ProxyNode &node);
util::Json buildWireguardOutbound(const ProxyNode &node);
util::Json buildTuicOutbound(const ProxyNode &node);
util::Json buildAnytlsOutbound(const ProxyNode &node);
util::Json buildCorvidOutbound(const ProxyNode &node);

} // namespace solvane::engine
