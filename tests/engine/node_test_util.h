#pragma once

#include "engine/proxy_node.h"

#include <QByteArray>
#include <QString>

#include <string>

namespace solvane::test {

// Every field of a node in one JSON object, so a whole node is checked at once
// (and key order of "extra" with it).
inline util::Json nodeFields(const engine::ProxyNode &node)
{
    const auto optional = [](const std::optional<QString> &value) {
        return value ? util::Json(value->toStdString()) : util::Json();
    };
    return util::Json{{"name", node.name.toStdString()},     {"server", node.server.toStdString()},
                      {"port", node.port},                   {"protocol", node.protocol.toStdString()},
                      {"credential", optional(node.credential)}, {"alterId", optional(node.alterId)},
                      {"network", optional(node.network)},   {"security", optional(node.security)},
                      {"extra", node.extra}};
}

inline util::Json json(const char *text) { return util::Json::parse(text); }

// vmess://<base64 of the JSON object>
inline QString vmessLink(const std::string &object, bool urlSafe = false)
{
    const QByteArray bytes = QByteArray::fromStdString(object);
    const QByteArray encoded = urlSafe
        ? bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        : bytes.toBase64();
    return QStringLiteral("vmess://") + QString::fromLatin1(encoded);
}

} // namespace solvane::test
