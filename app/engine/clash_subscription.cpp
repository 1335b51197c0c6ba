#include "engine/clash_subscription.h"

#include "engine/link_codec.h"
#include "engine/yaml_reader.h"

#include <QStringMatcher>

#include <algorithm>
#include <string_view>

namespace solvane::engine {
namespace {

// The words of account information that ASCII names can hold, in lower case.
constexpr std::u16string_view kInfoAsciiWords[] = {u"traffic", u"expire", u"reset", u"website"};

char16_t lowerAsciiUnit(char16_t unit) { return unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit; }

// Whether an ASCII text holds one of the words in any case: one pass, each
// place tried only against the words that start with its letter.
bool holdsInfoAsciiWord(QStringView text)
{
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char16_t first = lowerAsciiUnit(text[at].unicode());
        for (std::u16string_view word : kInfoAsciiWords) {
            if (word.front() != first || text.size() - at < qsizetype(word.size()))
                continue;
            std::size_t matched = 1;
            while (matched < word.size() && lowerAsciiUnit(text[at + qsizetype(matched)].unicode()) == word[matched])
                ++matched;
            if (matched == word.size())
                return true;
        }
    }
    return false;
}

NodeList withoutInfoNodes(NodeList nodes)
{
    nodes.removeIf([](const ProxyNode &node) { return isInfoNode(node); });
    return nodes;
}

// The nodes of a Clash document, and how many entries made one.
struct ClashNodes {
    NodeList nodes;
    qsizetype entriesRead = 0;
};

// Info nodes are dropped as they are made, when requested: their names are
// still at hand then, rather than read again in a pass over the whole list.
ClashNodes readClashNodes(const QString &text, bool dropInfoNodes)
{
    ClashNodes read;
    const auto add = [&read, dropInfoNodes](ProxyNode node) {
        ++read.entriesRead;
        if (!(dropInfoNodes && isInfoNode(node)))
            read.nodes.append(std::move(node));
    };
    const std::string body = text.toStdString();
    const auto visit = [&add](std::optional<YamlValue> item) {
        if (!item)
            return;
        try {
            if (item->typed.is_string()) {
                std::optional<util::Json> json = parseJsonBounded(item->typed.get_ref<const std::string &>());
                if (json && json->is_object())
                    add(clashProxyToNode(YamlView(*json)));
            } else if (item->typed.is_object()) {
                add(clashProxyToNode(item->view()));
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
    return read;
}

} // namespace

NodeList parseClashProxies(const QString &text) { return readClashNodes(text, false).nodes; }

NodeList parseSubscriptionContent(const QString &text)
{
    const QStringView trimmed = QStringView(text).trimmed();
    if (trimmed.isEmpty())
        return {};
    // One quick scan for ':' spares the two word searches on link lists in base64.
    const bool mayBeYaml = text.contains(QLatin1Char(':')) && (text.contains(u"proxies:") || text.contains(u"port:"));
    if (trimmed.startsWith(QLatin1Char('#')) || mayBeYaml) {
        // A document whose entries are all account information gives no
        // nodes, and is not read again as links.
        ClashNodes clash = readClashNodes(text, true);
        if (clash.entriesRead > 0)
            return std::move(clash.nodes);
    }
    return withoutInfoNodes(parseShareLinks(text));
}

bool isInfoNode(const ProxyNode &node)
{
    // Matchers built once: this runs for every node of every subscription.
    static const QStringMatcher kOtherWords[] = {
        QStringMatcher(u"剩余流量"), QStringMatcher(u"套餐到期"), QStringMatcher(u"期至"),     QStringMatcher(u"重置"),
        QStringMatcher(u"官网"),     QStringMatcher(u"距离下次"), QStringMatcher(u"防止失联"),
    };
    // Most names are ASCII, and only the ASCII words can be in them.
    const auto isAscii = [](QChar c) { return c.unicode() < 0x80; };
    if (std::all_of(node.name.begin(), node.name.end(), isAscii))
        return holdsInfoAsciiWord(node.name);
    const QString lower = node.name.toLower();
    const auto holdsOtherWord = [&lower](const QStringMatcher &word) { return word.indexIn(lower) >= 0; };
    return holdsInfoAsciiWord(lower) || std::any_of(std::begin(kOtherWords), std::end(kOtherWords), holdsOtherWord);
}

} // namespace solvane::engine
