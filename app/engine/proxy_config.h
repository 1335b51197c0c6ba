#pragma once

#include "engine/proxy_node.h"
#include "engine/route_mode.h"
#include "engine/routing_rule_set.h"
#include "util/json.h"

#include <QString>
#include <QStringList>

#include <optional>

// The configuration document of the native core: one node, the route mode,
// the provider's routing rules and the DNS servers compiled into compact JSON
// with the core's short keys.
namespace solvane::engine {

// What the compiler reads of the core service.
struct CoreSettings {
    RouteMode routeMode = RouteMode::rule;
    int socksPort = 21080;
    int httpPort = 21081;
};

// The document for the core. dnsList is the airport's DNS servers (empty when
// none are configured). Throws OutboundTypeError when a node parameter has the
// wrong type. Logs which DNS servers are used.
QString buildCoreConfig(const CoreSettings &core, const ProxyNode &node, const std::optional<RoutingRuleSet> &rules,
                        const QStringList &dnsList);
// The same with the DNS servers of the airport configuration currently held.
QString buildCoreConfig(const CoreSettings &core, const ProxyNode &node, const std::optional<RoutingRuleSet> &rules);

// The sections, in the order the document is built.
util::Json buildDnsSection(RouteMode mode, const std::optional<RoutingRuleSet> &rules, const QStringList &dnsList);
util::Json buildInbounds(int httpPort, int socksPort);
util::Json buildOutboundList(const ProxyNode &node);
util::Json buildRoutingSection(RouteMode mode, const std::optional<RoutingRuleSet> &rules);
util::Json buildPolicySection();

// The built-in lists: private address ranges and domestic domain suffixes.
const QStringList &privateAddressRanges();
const QStringList &domesticDomains();

// Whether a rule entry names addresses (an IPv4 or IPv6 address or range, or a
// "geoip:" set) rather than domains.
bool isAddressEntry(const QString &entry);

} // namespace solvane::engine
