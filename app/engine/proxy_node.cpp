/*
 * Converts a node to and from its stored JSON form and builds its display text. toJson and
 * fromJson mirror each other, so a key renamed in one must be renamed in the other.
 */
#include "engine/proxy_node.h"

#include <limits>

namespace solvane::engine {
namespace {

void putOptional(util::Json &json, const char *key, const std::optional<QString> &value)
{
    // Leaving the key out, rather than writing null, keeps an unset value apart from an empty
    // text.
    if (value)
        json[key] = value->toStdString();
}

std::optional<QString> readOptional(const util::Json &json, const char *key)
{
    return util::jsonString(json, key);
}

} // namespace

QString ProxyNode::displayText() const
{
    return QStringLiteral("%1 (%2:%3)").arg(name, server).arg(port);
}

util::Json ProxyNode::toJson() const
{
    util::Json json = util::Json::object();
    json["name"] = name.toStdString();
    json["server"] = server.toStdString();
    json["port"] = port;
    json["protocol"] = protocol.toStdString();
    putOptional(json, "credential", credential);
    putOptional(json, "alterId", alterId);
    putOptional(json, "network", network);
    putOptional(json, "security", security);
    json["extra"] = extra.toJson();
    if (latencyMs)
        json["latencyMs"] = *latencyMs;
    return json;
}

std::optional<ProxyNode> ProxyNode::fromJson(const util::Json &json)
{
    const auto name = util::jsonString(json, "name");
    const auto server = util::jsonString(json, "server");
    const auto protocol = util::jsonString(json, "protocol");
    const auto port = util::jsonInt(json, "port");
    // The port is range-checked while still in the wider integer type, because the cast below
    // could otherwise change its value.
    if (!name || !server || !protocol || !port || *port < std::numeric_limits<int>::min()
        || *port > std::numeric_limits<int>::max())
        return std::nullopt;
    ProxyNode node;
    node.name = *name;
    node.server = *server;
    node.port = static_cast<int>(*port);
    node.protocol = *protocol;
    node.credential = readOptional(json, "credential");
    node.alterId = readOptional(json, "alterId");
    node.network = readOptional(json, "network");
    node.security = readOptional(json, "security");
    // An "extra" that is missing or not an object leaves the parameters empty; the node is still
    // accepted.
    if (const auto it = json.find("extra"); it != json.end() && it->is_object())
        node.extra = *it;
    // Unlike the port, a latency that does not fit is dropped and the node counts as untested.
    if (const auto latency = util::jsonInt(json, "latencyMs");
        latency && *latency >= std::numeric_limits<int>::min() && *latency <= std::numeric_limits<int>::max())
        node.latencyMs = static_cast<int>(*latency);
    return node;
}

} // namespace solvane::engine
