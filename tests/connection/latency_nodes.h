#pragma once

// Nodes on loopback for the latency tests, and the stand-in core build they
// load.

#include "engine/proxy_node.h"
#include "engine/vexcore_library.h"
#include "support/node_servers.h"

#include <QString>

namespace solvane::test {

// The stand-in core with its test hooks, in a variant folder of its own.
inline QString hooksLibraryPath() { return QString::fromStdString(variantLibraryPath("test_hooks")); }

// A Shadowsocks node on a loopback port.
inline engine::ProxyNode loopbackNode(const QString &name, std::uint16_t port)
{
    engine::ProxyNode node;
    node.name = name;
    node.server = QStringLiteral("127.0.0.1");
    node.port = port;
    node.protocol = QStringLiteral("shadowsocks");
    node.security = QStringLiteral("aes-128-gcm");
    node.credential = QStringLiteral("secret");
    return node;
}

// The port of a real Shadowsocks server for loopbackNode, running for the
// whole program; the core's latency probe is pointed at probeTarget, which it
// reaches through that server.
inline std::uint16_t liveNodePort(std::uint16_t probeTarget)
{
    static const auto server = NodeServer::shadowsocks(QStringLiteral("aes-128-gcm"), QStringLiteral("secret"));
    setCoreTestSettings(probeTarget);
    return server->port();
}

// A node whose outbound cannot be built (a real where an integer belongs),
// although it points at a listener.
inline engine::ProxyNode unbuildableNode(const QString &name, std::uint16_t port)
{
    engine::ProxyNode node = loopbackNode(name, port);
    node.protocol = QStringLiteral("wireguard");
    node.extra = util::Json{{"keepAlive", 2.5}};
    return node;
}

} // namespace solvane::test
