#pragma once

#include "engine/share_links.h"
#include "engine/yaml_view.h"

#include <QString>

#include <stdexcept>

namespace solvane::engine {

// A Clash entry that cannot become a node; the reader skips it.
class ClashEntryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A subscription body, Clash YAML or a link list, read into nodes without the
// pseudo-nodes that carry account information. Never fails; pure and safe to
// run in a worker thread.
NodeList parseSubscriptionContent(const QString &text);

// The nodes of the "proxies" sequence of a Clash document; an entry that cannot
// be read is skipped, and a document that stops loading gives the nodes so far.
NodeList parseClashProxies(const QString &text);

// One Clash proxy entry (a map); throws ClashEntryError.
ProxyNode clashProxyToNode(const YamlView &entry);

// Whether the node's name marks it as account information (traffic left, expiry...).
bool isInfoNode(const ProxyNode &node);

} // namespace solvane::engine
