#include "engine/clash_subscription.h"

#include "engine/link_codec.h"
#include "engine/yaml_reader.h"

#include <QStringMatcher>
#include <QVarLengthArray>

#include <algorithm>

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
        try {
            if (item->typed.is_string()) {
                std::optional<util::Json> json = parseJsonBounded(item->typed.get_ref<const std::string &>());
                if (json && json->is_object())
                    nodes.append(clashProxyToNode(YamlView(*json), std::move(*json)));
            } else if (item->typed.is_object()) {
                nodes.append(clashProxyToNode(item->view(), std::move(item->typed)));
            }
        } catch (const std::exception &) {
            // A malformed entry is skipped; the others still count.
        }
    };
    try {
        // Entries are read through views and their scalars as texts, so a
        // written side is kept only where its text differs.
        readYamlRootSequence(body, "proxies", visit, {}, YamlWrittenSide::WhereItsTextDiffers);
    } catch (const std::exception &) {
        // The document stopped loading: the nodes read so far stand.
    }
    return nodes;
}

NodeList parseSubscriptionContent(const QString &text)
{
    const QStringView trimmed = QStringView(text).trimmed();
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
    static const QStringMatcher kAsciiWords[] = {
        QStringMatcher(u"traffic"), QStringMatcher(u"expire"), QStringMatcher(u"reset"), QStringMatcher(u"website"),
    };
    static const QStringMatcher kOtherWords[] = {
        QStringMatcher(u"剩余流量"), QStringMatcher(u"套餐到期"), QStringMatcher(u"期至"),     QStringMatcher(u"重置"),
        QStringMatcher(u"官网"),     QStringMatcher(u"距离下次"), QStringMatcher(u"防止失联"),
    };
    const auto contains = [](QStringView lower, const auto &words) {
        return std::any_of(std::begin(words), std::end(words),
                           [lower](const QStringMatcher &word) { return word.indexIn(lower) >= 0; });
    };
    // Most names are ASCII: lowered here without an allocation, and only the
    // ASCII words can be in them.
    const auto isAscii = [](QChar c) { return c.unicode() < 0x80; };
    if (std::all_of(node.name.begin(), node.name.end(), isAscii)) {
        QVarLengthArray<char16_t, 128> lower;
        for (const QChar c : node.name)
            lower.append(char16_t(c >= u'A' && c <= u'Z' ? c.unicode() + (u'a' - u'A') : c.unicode()));
        return contains(QStringView(lower.constData(), lower.size()), kAsciiWords);
    }
    const QString lower = node.name.toLower();
    return contains(lower, kAsciiWords) || contains(lower, kOtherWords);
}

} // namespace solvane::engine
