#pragma once

#include "engine/node_params.h"
#include "util/json.h"

#include <QString>
#include <QTypeInfo>

#include <optional>

namespace solvane::engine {

// One proxy server, as every node source produces it and every consumer reads it.
// A plain value: nodes are compared by server and port (or name) by their callers.
struct ProxyNode {
    QString name;
    QString server;
    int port = 0;
    // "vmess", "vless", "trojan", "shadowsocks", "hysteria2", "wireguard", "tuic",
    // "anytls", "corvid", or the type word of an unhandled Clash entry.
    QString protocol;
    std::optional<QString> credential; // user id, password or private key
    std::optional<QString> alterId;
    std::optional<QString> network;
    std::optional<QString> security;   // vmess security or the shadowsocks cipher
    // Every further parameter (transport, TLS, scheme details) for the outbound builders.
    NodeParams extra;
    std::optional<int> latencyMs;      // -1 after a failed test, none until tested

    // "name (server:port)"
    QString displayText() const;

    // camelCase keys; absent optionals are left out.
    util::Json toJson() const;
    // None when the object lacks a text name, server or protocol or an integer port.
    static std::optional<ProxyNode> fromJson(const util::Json &json);

    bool operator==(const ProxyNode &other) const = default;
};

} // namespace solvane::engine

// A node holds nothing that points into itself (Qt's implicitly shared texts and
// byte arrays), so lists of thousands of nodes grow by moving their bytes rather
// than each node.
Q_DECLARE_TYPEINFO(solvane::engine::ProxyNode, Q_RELOCATABLE_TYPE);
