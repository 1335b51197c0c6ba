#pragma once

#include "engine/proxy_node.h"

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace solvane::engine {

using NodeList = QList<ProxyNode>;

// A vmess link that cannot be read; the message begins "Failed to parse link: ".
class ShareLinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Share links one per line, or the base64 of such a list. Lines that cannot be
// read are left out; never fails. Pure and safe to run in a worker thread.
NodeList parseShareLinks(const QString &text);

// Whether the lower-cased text begins with a known share-link scheme (not trimmed).
bool isShareLinkText(const QString &text);

// Throws ShareLinkError.
ProxyNode parseVmessLink(const QString &line);
// None for a line of another scheme or one that cannot be read.
std::optional<ProxyNode> parseVlessLink(const QString &line);
std::optional<ProxyNode> parseTrojanLink(const QString &line);
std::optional<ProxyNode> parseShadowsocksLink(const QString &line);
std::optional<ProxyNode> parseHysteria2Link(const QString &line);
std::optional<ProxyNode> parseWireguardLink(const QString &line);
std::optional<ProxyNode> parseTuicLink(const QString &line);
std::optional<ProxyNode> parseAnytlsLink(const QString &line);

} // namespace solvane::engine
