#include "engine/clash_subscription.h"

#include "engine/link_codec.h"
#include "engine/yaml_reader.h"

#include <QStringMatcher>


namespace solvane::engine {
namespace {

NodeList withoutInfoNodes(NodeList nodes)
{
    nodes.removeIf([](const ProxyNode &node) { return isInfoNode(node); });
    return nodes;
}

} // namespace

NodeList parseClashProxies(const QString &text)
{
    NodeList nodes;
    const std::string body = text.toStdString();
    const auto visit = [&nodes](std::optional<YamlValue> item) {
        if (!item)
            return;
        util::Json decoded;
        YamlView entry;
        if (item->typed.is_string()) {
            std::optional<util::Json> json = parseJsonBounded(item->typed.get_ref<const std::string &>());
            if (!json || !json->is_object())
                return;
            decoded = std::move(*json);
            entry = YamlView(decoded);
        } else if (item->typed.is_object()) {
            entry = item->view();
        } else {
            return;
        }
        try {
            nodes.append(clashProxyToNode(entry));
        } catch (const std::exception &) {
            // A malformed entry is skipped; the others still count.
        }
    };
    try {
        readYamlRootSequence(body, "proxies", visit);
    } catch (const std::exception &) {
        // The document stopped loading: the nodes read so far stand.
    }
    return nodes;
}

NodeList parseSubscriptionContent(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    // One quick scan for ':' spares the two word searches on link lists in base64.
    const bool mayBeYaml = text.contains(QLatin1Char(':')) && (text.contains(u"proxies:") || text.contains(u"port:"));
    if (trimmed.startsWith(QLatin1Char('#')) || mayBeYaml) {
        NodeList nodes = parseClashProxies(text);
        if (!nodes.isEmpty())
            return withoutInfoNodes(std::move(nodes));
    }
    return withoutInfoNodes(parseShareLinks(text));
}

bool isInfoNode(const ProxyNode &node)
{
    // Matchers built once: this runs for every node of every subscription.
    static const QStringMatcher kWords[] = {
        QStringMatcher(u"剩余流量"), QStringMatcher(u"套餐到期"), QStringMatcher(u"期至"),
        QStringMatcher(u"重置"),     QStringMatcher(u"官网"),     QStringMatcher(u"traffic"),
        QStringMatcher(u"expire"),   QStringMatcher(u"reset"),    QStringMatcher(u"website"),
        QStringMatcher(u"距离下次"), QStringMatcher(u"防止失联"),
    };
    const QString lower = node.name.toLower();
    for (const QStringMatcher &word : kWords) {
        if (word.indexIn(lower) >= 0)
            return true;
    }
    return false;
}

} // namespace solvane::engine
