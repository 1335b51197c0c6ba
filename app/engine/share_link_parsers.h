#pragma once

#include "engine/proxy_node.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// The per-scheme link readers on UTF-8 text, used by the list reader without a
// round trip through QString. The QString forms are in share_links.h.
namespace solvane::engine::links {

ProxyNode parseVmess(std::string_view line); // throws ShareLinkError
std::optional<ProxyNode> parseVless(std::string_view line);
std::optional<ProxyNode> parseTrojan(std::string_view line);
std::optional<ProxyNode> parseShadowsocks(std::string_view line);
std::optional<ProxyNode> parseHysteria2(std::string_view line);
std::optional<ProxyNode> parseWireguard(std::string_view line);
std::optional<ProxyNode> parseTuic(std::string_view line);
std::optional<ProxyNode> parseAnytls(std::string_view line);
std::optional<ProxyNode> parseCorvid(std::string_view line);

// A value for parameterMap as the parser has it at hand: a text or a number.
using ParameterValue = std::variant<std::string_view, std::int64_t>;
// A parameter map holding the given keys, with room for the rest of a link's
// parameters so that it does not grow one key at a time. Each value is made
// once, in its place.
util::Json parameterMap(std::initializer_list<std::pair<const char *, ParameterValue>> entries);

// A node with the fields every scheme sets.
ProxyNode makeNode(const std::string &name, const std::string &server, int port, const char *protocol);
QString toQString(const std::string &text);
// The word as a text, shared with every other node when it is a common network
// or cipher name (most nodes have one): a long list then holds one copy.
QString commonWordText(std::string_view word);
// An integer that fits a port field; none otherwise.
std::optional<int> toPortNumber(std::optional<std::int64_t> value);

} // namespace solvane::engine::links
