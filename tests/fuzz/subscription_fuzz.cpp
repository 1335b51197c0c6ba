// Feeds arbitrary subscription bodies to the link and Clash readers, and every
// node they produce to the outbound builders. Besides crashes and sanitizer
// reports, it checks that every node and outbound can be written as strict JSON
// (all texts valid UTF-8), as the core configuration needs.
#include "engine/clash_subscription.h"
#include "engine/corvid_transport.h"
#include "engine/outbound_builders.h"
#include "engine/outbound_params.h"
#include "engine/share_links.h"

#include <QString>

#include <cstddef>
#include <cstdint>

using namespace solvane::engine;

namespace {

void check(const ProxyNode &node)
{
    (void)node.toJson().dump(); // throws on invalid UTF-8, which ends the run
    (void)node.displayText();
    (void)isInfoNode(node);
    try {
        (void)buildOutbound(node).dump();
    } catch (const OutboundTypeError &) {
        // A parameter of the wrong type is a reported failure, not a fault.
    }
}

void checkAll(const NodeList &nodes)
{
    for (const ProxyNode &node : nodes)
        check(node);
}

template<typename Parser>
void tryLink(Parser parser, const QString &line)
{
    if (auto node = parser(line))
        check(*node);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    checkAll(parseSubscriptionContent(text));
    checkAll(parseClashProxies(text));
    checkAll(parseShareLinks(text));

    const QString line = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    try {
        check(parseVmessLink(line));
    } catch (const ShareLinkError &) {
    }
    tryLink(parseVlessLink, line);
    tryLink(parseTrojanLink, line);
    tryLink(parseShadowsocksLink, line);
    tryLink(parseHysteria2Link, line);
    tryLink(parseWireguardLink, line);
    tryLink(parseTuicLink, line);
    tryLink(parseAnytlsLink, line);
    tryLink(parseCorvidLink, line);
    return 0;
}
