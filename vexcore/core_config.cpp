/*
 * Turns the configuration text into a CoreConfig, giving up with an error at the first entry it
 * cannot use. The text is parsed to a JSON tree, which is then walked in a fixed order: inbounds,
 * outbounds, rules, timeouts. Rules must follow outbounds because each rule's target tag is
 * resolved to an index in the finished outbound list. The helpers let JSON type errors escape, and
 * the entry point turns them into ConfigError in one place.
 */
#include "core_config.h"

#include "node_outbound.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vexcore {
namespace {

using nlohmann::json;

constexpr std::int64_t kMaxPort = 65535;

std::string describeInbound(std::size_t index) { return "inbound " + std::to_string(index); }

InboundSpec parseInbound(const json &item, std::size_t index)
{
    // Checked first because value() throws on anything but an object, and that error would not say
    // which inbound was at fault.
    if (!item.is_object())
        throw ConfigError(describeInbound(index) + " is not an object");
    InboundSpec inbound;
    // A missing tag is left empty. A tag of another type makes value() throw, which
    // parseCoreConfig reports as a ConfigError.
    inbound.tag = item.value("t", std::string());
    const std::string kind = item.value("c", std::string());
    if (kind == "b1")
        inbound.kind = InboundKind::Socks;
    else if (kind == "b2")
        inbound.kind = InboundKind::Http;
    else
        throw ConfigError(describeInbound(index) + " has an unknown kind '" + kind + "'");
    const auto port = item.find("p");
    // Only JSON integers pass: both "1080" in quotes and 1080.0 are refused.
    if (port == item.end() || !port->is_number_integer())
        throw ConfigError(describeInbound(index) + " has no port");
    // Read wide and range-checked before narrowing, since a cast alone would quietly turn 70000
    // into port 4464.
    const auto value = port->get<std::int64_t>();
    if (value < 1 || value > kMaxPort)
        throw ConfigError(describeInbound(index) + " has port " + std::to_string(value) + " out of range");
    inbound.port = static_cast<std::uint16_t>(value);
    const auto listen = item.find("l");
    if (listen != item.end() && !listen->is_string())
        throw ConfigError(describeInbound(index) + " has a listen address that is not a text");
    // Without an address the inbound binds to loopback, so other machines cannot reach it unless
    // the document asks for that.
    inbound.listen = listen == item.end() ? std::string("127.0.0.1") : listen->get<std::string>();
    return inbound;
}

OutboundSpec parseOutbound(const json &item, std::size_t index)
{
    const std::string name = "outbound " + std::to_string(index);
    if (!item.is_object())
        throw ConfigError(name + " is not an object");
    const auto tag = item.find("t");
    // Rules find their outbound by tag, so one is required. An empty tag is refused too, because a
    // rule without "ot" looks for the empty text and would otherwise match it.
    if (tag == item.end() || !tag->is_string() || tag->get<std::string>().empty())
        throw ConfigError(name + " has no tag");
    OutboundSpec entry;
    entry.tag = tag->get<std::string>();
    const std::string kind = item.value("c", std::string());
    if (kind == "b3")
        entry.kind = OutboundKind::Direct;
    else if (kind == "b4")
        entry.kind = OutboundKind::Block;
    else {
        // Any kind other than the two built-in ones, even a missing one, is left to the node
        // parser to accept or refuse. The node is shared and const, so copies of the OutboundSpec
        // point to one parsed object.
        entry.kind = OutboundKind::Node;
        entry.node = std::make_shared<const NodeOutbound>(parseNodeOutbound(item));
    }
    return entry;
}

// A missing key gives an empty list, while a key that is present must be a list of texts only. The
// entries are not interpreted here.
std::vector<std::string> textList(const json &rule, const char *key, const std::string &name)
{
    std::vector<std::string> result;
    const auto found = rule.find(key);
    if (found == rule.end())
        return result;
    if (!found->is_array())
        throw ConfigError(name + " has a \"" + key + "\" that is not a list");
    for (const auto &entry : *found) {
        if (!entry.is_string())
            throw ConfigError(name + " has a \"" + key + "\" entry that is not a text");
        result.push_back(entry.get<std::string>());
    }
    return result;
}

RoutingRule parseRule(const json &item, std::size_t index, const std::vector<OutboundSpec> &outbounds)
{
    const std::string name = "rule " + std::to_string(index);
    if (!item.is_object())
        throw ConfigError(name + " is not an object");
    const std::string target = item.value("ot", std::string());
    // The first match wins, so when two outbounds share a tag the later one cannot be reached by a
    // rule.
    const auto outbound = std::find_if(outbounds.begin(), outbounds.end(),
                                       [&](const OutboundSpec &candidate) { return candidate.tag == target; });
    if (outbound == outbounds.end())
        throw ConfigError(name + " names the unknown outbound '" + target + "'");
    RoutingRule rule;
    rule.domains = textList(item, "do", name);
    rule.addresses = textList(item, "ip", name);
    // An index stays valid when the configuration is copied or moved, where a pointer would not.
    // With outbounds tagged "a" and "b", the target "b" gives 1.
    rule.outbound = static_cast<std::size_t>(outbound - outbounds.begin());
    return rule;
}

// Unlike the other sections this one is lenient: a missing or misshapen level leaves the defaults
// of 4 seconds for the handshake and 300 for idling, without an error. Only level "0" is read.
void readTimeouts(const json &root, SessionTimeouts &timeouts)
{
    const auto policy = root.find("P");
    if (policy == root.end() || !policy->is_object())
        return;
    const json levels = policy->value("ls", json::object());
    if (!levels.is_object())
        return;
    const json level = levels.value("0", json::object());
    if (!level.is_object())
        return;
    const auto seconds = [&](const char *key, std::chrono::seconds &target) {
        const auto found = level.find(key);
        // Zero, negative and non-integer values are skipped one by one: {"hs": 8, "ci": 0} sets
        // the handshake to 8 seconds and keeps idle at 300.
        if (found != level.end() && found->is_number_integer() && found->get<std::int64_t>() > 0)
            target = std::chrono::seconds(found->get<std::int64_t>());
    };
    seconds("hs", timeouts.handshake);
    seconds("ci", timeouts.idle);
}

// The result refers into root, so root has to outlive it.
const json &requiredArray(const json &root, const char *key)
{
    const auto found = root.find(key);
    if (found == root.end() || !found->is_array())
        throw ConfigError(std::string("section \"") + key + "\" is missing or not a list");
    return *found;
}

CoreConfig parseDocument(const json &root)
{
    if (!root.is_object())
        throw ConfigError("configuration is not a JSON object");

    CoreConfig config;
    const json &inbounds = requiredArray(root, "I");
    for (std::size_t i = 0; i < inbounds.size(); ++i)
        config.inbounds.push_back(parseInbound(inbounds[i], i));
    if (config.inbounds.empty())
        throw ConfigError("configuration has no inbound");

    const json &outbounds = requiredArray(root, "O");
    for (std::size_t i = 0; i < outbounds.size(); ++i)
        config.outbounds.push_back(parseOutbound(outbounds[i], i));
    // requiredArray lets an empty list through, but the first outbound is the default route, so at
    // least one must exist.
    if (config.outbounds.empty())
        throw ConfigError("configuration has no outbound");

    const auto routing = root.find("R");
    // Routing is optional, and without it no rules are added. Once "rl" is present, though, it
    // must be a list.
    if (routing != root.end() && routing->is_object()) {
        const auto rules = routing->find("rl");
        if (rules != routing->end()) {
            if (!rules->is_array())
                throw ConfigError("routing rules are not a list");
            for (std::size_t i = 0; i < rules->size(); ++i)
                config.rules.push_back(parseRule((*rules)[i], i, config.outbounds));
        }
    }
    readTimeouts(root, config.timeouts);
    return config;
}

} // namespace

CoreConfig parseCoreConfig(const std::string &text)
{
    // The false argument makes the parser return a discarded value instead of throwing on bad
    // syntax.
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded())
        throw ConfigError("configuration is not valid JSON");
    // A ConfigError thrown inside passes through unchanged, as it does not derive from
    // json::exception.
    try {
        return parseDocument(root);
    } catch (const json::exception &error) {
        // A value of the wrong type somewhere (a tag that is a number, ...).
        throw ConfigError(std::string("configuration has a value of the wrong type: ") + error.what());
    }
}

} // namespace vexcore
