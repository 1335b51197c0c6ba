#pragma once

#include "engine/proxy_node.h"
#include "engine/yaml_view.h"

#include <QString>

#include <optional>
#include <string>

// Corvid, the native core's own transport: the client only carries a server's
// parameters from a "corvid://" link or a Clash entry into a node.
namespace solvane::engine {

// None for a line of another scheme or one that cannot be read.
std::optional<ProxyNode> parseCorvidLink(const QString &line);

// The Corvid block of a parameter map (P["corvid"], the stream settings' "corvid"),
// or a null view.
YamlView findCorvidBlock(const YamlView &parameters);
// The template id from the parameters, their Corvid block or the persona pack.
std::optional<std::string> findTemplateId(const YamlView &parameters);
// The Corvid options of the parameters and their block, with "templateId" last.
util::Json collectCorvidOptions(const YamlView &parameters);

// The extension block "corvid" of the outbound: the Corvid block of the
// parameters with their collected options written over it (without the
// template id); none when empty.
std::optional<util::Json> corvidOptions(const YamlView &parameters);

// The node of a Clash entry of type "corvid"; name, server and port are already
// set. Its extra map holds the keys the type adds; clashProxyToNode puts the
// entry's own keys under them.
ProxyNode corvidNodeFromClash(const YamlView &entry, ProxyNode node);

} // namespace solvane::engine
