/*
 * Turns one node, the route mode, the optional rule set and the DNS list into the JSON text that
 * starts the core. buildCoreConfig calls one builder per section, joins the results and dumps them
 * on one line. The DNS and routing builders both branch on the mode and on whether rules were
 * given, so a change to one set of cases usually concerns the other. Routing rules point at the
 * tags "p0", "d0" and "x0", which buildOutboundList gives out, so both places must agree. Provider
 * entries pass through SplitEntries, which uses isAddressText to choose between "do" and "ip"
 * rules.
 */
#include "engine/proxy_config.h"

#include "engine/outbound_builders.h"
#include "panel/airport_service.h"
#include "util/logger.h"

#include <QSet>

#include <arpa/inet.h>

#include <charconv>
#include <string_view>

namespace solvane::engine {
namespace {

const char *const kLogTag = "ProxyConfig";
const char *const kDomesticResolver = "223.5.5.5";
constexpr int kDomesticResolverPort = 53;
constexpr int kDefaultKeepAliveSeconds = 30;

util::Json rule(const char *matchKey, util::Json entries, const char *target)
{
    // The ordered map copies its members when it grows (its keys are const), so
    // its room is made before the entries go in.
    util::Json object = util::Json::object();
    // Three members are all this object gets. A fourth needs a larger count here, or the growth
    // copies the whole entry array.
    object.get_ref<util::Json::object_t &>().reserve(3);
    object["tp"] = "f";
    object[matchKey] = std::move(entries);
    object["ot"] = target;
    return object;
}

util::Json rule(const char *matchKey, const QStringList &entries, const char *target)
{
    return rule(matchKey, util::toJsonArray(entries), target);
}

// Tests presence alone: a key holding null or false counts as set.
bool hasAnyKey(const util::Json &object, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        if (object.contains(key))
            return true;
    }
    return false;
}

// isAddressEntry on the entry's UTF-8 text, without allocating: a rule set may
// hold tens of thousands of entries.
bool isAddressText(std::string_view text)
{
    // The rest of a "geoip:" entry is not examined, so "geoip:cn" goes into an "ip" rule without
    // any parsing.
    if (text.starts_with("geoip:"))
        return true;
    const size_t slash = text.find('/');
    std::string_view address = text.substr(0, slash);
    address = address.substr(0, address.find('\0')); // the parser stops at a NUL
    // The longest address text (IPv6 with an embedded IPv4 address) has 45 characters.
    char terminated[64];
    // One of the 64 bytes is kept for the terminator, so 63 characters is the longest text copied.
    // Anything longer, such as a long domain, cannot be an address.
    if (address.size() >= sizeof terminated)
        return false;
    address.copy(terminated, address.size());
    terminated[address.size()] = '\0';
    unsigned char buffer[16];
    // Stays -1 when neither family parses; otherwise it becomes the largest prefix length that
    // family allows.
    int maxPrefix = -1;
    if (inet_pton(AF_INET, terminated, buffer) == 1)
        maxPrefix = 32;
    else if (inet_pton(AF_INET6, terminated, buffer) == 1)
        maxPrefix = 128;
    if (maxPrefix < 0)
        return false;
    if (slash == std::string_view::npos)
        return true;
    const std::string_view prefix = text.substr(slash + 1);
    if (prefix.empty() || prefix.size() > 3 || prefix.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    int bits = 0;
    std::from_chars(prefix.data(), prefix.data() + prefix.size(), bits);
    return bits <= maxPrefix;
}

// Rule entries are nearly always ASCII: those are narrowed directly, without
// the intermediate byte array of QString::toStdString.
std::string utf8Text(const QString &text)
{
    std::string narrow(size_t(text.size()), '\0');
    const QChar *units = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        // One unit outside ASCII drops the partial result and converts the whole text again,
        // because the byte count no longer equals the unit count.
        if (units[i].unicode() >= 0x80)
            return text.toStdString();
        narrow[size_t(i)] = char(units[i].unicode());
    }
    return narrow;
}

// Entries of the lists, split into domain and address entries, each once in
// the order of its first occurrence. The set beside the lists keeps a rule set
// of tens of thousands of entries linear; each entry is converted to UTF-8 once.
struct SplitEntries {
    util::Json domains = util::Json::array();
    util::Json addresses = util::Json::array();
    // Kept across calls to add, so an entry found in both directDomains and directIps is stored
    // once.
    QSet<QString> seen;

    void add(const QStringList &entries)
    {
        seen.reserve(seen.size() + entries.size());
        for (const QString &entry : entries) {
            // Comparing the size before and after the insert detects a repeat with one hash lookup
            // instead of a contains followed by an insert.
            const qsizetype before = seen.size();
            seen.insert(entry);
            if (seen.size() == before)
                continue;
            // The target array is chosen before the text is moved into it, so the address test
            // still sees the full text.
            std::string text = utf8Text(entry);
            (isAddressText(text) ? addresses : domains).push_back(std::move(text));
        }
    }
};

} // namespace

const QStringList &privateAddressRanges()
{
    static const QStringList ranges = {"10.0.0.0/8",    "172.16.0.0/12",  "192.168.0.0/16",
                                       "127.0.0.0/8",   "169.254.0.0/16", "100.64.0.0/10"};
    return ranges;
}

const QStringList &domesticDomains()
{
    static const QStringList domains = {
        // The country domain and the Chinese-script ones (中国, 公司, 网络).
        "domain:cn", "domain:xn--fiqs8s", "domain:xn--55qx5d", "domain:xn--io0a7i",
        // Search, messaging, shopping and its content networks.
        "domain:baidu.com", "domain:qq.com", "domain:taobao.com", "domain:tmall.com", "domain:jd.com",
        "domain:alicdn.com", "domain:360buyimg.com",
        // Mail and news portals, microblogging.
        "domain:163.com", "domain:sina.com.cn", "domain:sohu.com", "domain:weibo.com",
        // Video and short video, questions and answers.
        "domain:iqiyi.com", "domain:youku.com", "domain:bilibili.com", "domain:douyin.com", "domain:kuaishou.com",
        "domain:zhihu.com",
        // Payments and cloud, travel, food delivery and reviews, group buying.
        "domain:alipay.com", "domain:aliyun.com", "domain:ctrip.com", "domain:meituan.com", "domain:dianping.com",
        "domain:ele.me", "domain:pinduoduo.com",
        // Handset makers, and the mainland sites of a computer maker and its cloud.
        "domain:mi.com", "domain:huawei.com", "domain:oppo.com", "domain:vivo.com.cn", "domain:apple.com.cn",
        "domain:icloud.com.cn"};
    return domains;
}

bool isAddressEntry(const QString &entry) { return isAddressText(entry.toStdString()); }

util::Json buildDnsSection(RouteMode mode, const std::optional<RoutingRuleSet> &rules, const QStringList &dnsList)
{
    if (!dnsList.isEmpty())
        util::logLine(kLogTag, QStringLiteral("Using API DNS: [%1]").arg(dnsList.join(QLatin1String(", "))));
    else
        util::logLine(kLogTag, QStringLiteral("API DNS empty, using fallback"));

    util::Json servers = util::Json::array();
    // Without provider rules the built-in domestic routing applies, and name lookup is split to
    // match: one general server, then the domestic resolver carrying the domestic domain list.
    // Only the first entry of dnsList is used here, so two configured servers still give three
    // entries in all.
    if (mode != RouteMode::global && !rules) {
        servers.push_back(dnsList.isEmpty() ? std::string("8.8.8.8") : dnsList.first().toStdString());
        servers.push_back({{"a", kDomesticResolver}, {"p", kDomesticResolverPort}, {"dm", util::toJsonArray(domesticDomains())}});
        servers.push_back("localhost");
    } else if (!dnsList.isEmpty()) {
        // In global mode, or with provider rules, the whole list is kept in its order and
        // "localhost" is added last.
        servers = util::toJsonArray(dnsList);
        servers.push_back("localhost");
    } else {
        servers = {"8.8.8.8", "1.1.1.1", "localhost"};
    }
    return {{"sv", std::move(servers)}, {"qs", "v4"}};
}

util::Json buildInbounds(int httpPort, int socksPort)
{
    // The JSON library reads a braced list as an object only when each element is a pair that
    // starts with a text. The two plain texts of "dov" therefore stay an array.
    const util::Json sniffing = {{"e", true}, {"dov", {"http", "tls"}}};
    // Both listeners bind to the loopback address, so other machines cannot reach them.
    util::Json socks = {{"t", "b1"}, {"p", socksPort}, {"l", "127.0.0.1"}, {"c", "b1"},
                        {"s", {{"au", "noauth"}, {"u", true}}}, {"sf", sniffing}};
    util::Json http = {{"t", "b2"}, {"p", httpPort}, {"l", "127.0.0.1"}, {"c", "b2"},
                       {"s", util::Json::object()}, {"sf", sniffing}};
    return util::Json::array({std::move(socks), std::move(http)});
}

util::Json buildOutboundList(const ProxyNode &node)
{
    util::Json proxy = buildOutbound(node);
    // Set after buildOutbound returns, so it replaces whatever tag the builder chose; the "p0"
    // rules depend on it.
    proxy["t"] = "p0";
    if (!proxy.contains("ss") || proxy["ss"].is_null())
        proxy["ss"] = util::Json::object();
    util::Json &stream = proxy["ss"];
    // Works on a copy, written back below. A "so" that is missing or not an object is replaced by
    // an empty one.
    util::Json options = stream.contains("so") && stream["so"].is_object() ? stream["so"] : util::Json::object();
    // These options are removed for this protocol, including a keep-alive the node set itself, and
    // the default below is not added either. The no-delay default still applies.
    if (node.protocol == QLatin1String("corvid")) {
        for (const char *key : {"bindAddr", "bind_addr", "fragment", "interface", "ki", "tcpCongestion", "tcpFastOpen",
                                "tcpKeepAliveInterval", "tcp_congestion", "tcp_fast_open", "tcp_keep_alive_interval"})
            options.erase(key);
    } else if (!hasAnyKey(options, {"ki", "tcpKeepAliveInterval", "tcp_keep_alive_interval"})) {
        // Added only when none of the three spellings is present: a node with tcpKeepAliveInterval
        // 15 keeps it and gets no "ki".
        options["ki"] = kDefaultKeepAliveSeconds;
    }
    if (!hasAnyKey(options, {"nd", "tcpNoDelay", "tcp_no_delay"}))
        options["nd"] = true;
    stream["so"] = std::move(options);

    util::Json direct = {{"c", "b3"}, {"t", "d0"}, {"s", {{"ds", "ui"}}}};
    util::Json block = {{"c", "b4"}, {"t", "x0"}};
    return util::Json::array({std::move(proxy), std::move(direct), std::move(block)});
}

util::Json buildRoutingSection(RouteMode mode, const std::optional<RoutingRuleSet> &rules)
{
    util::Json list = util::Json::array();
    // Global mode leaves the list empty even when a rule set is passed in.
    if (mode == RouteMode::global || !rules) {
        if (mode == RouteMode::rule) {
            list.push_back(rule("ip", privateAddressRanges(), "d0"));
            list.push_back(rule("do", domesticDomains(), "d0"));
        } else if (mode == RouteMode::iosLite) {
            list.push_back(rule("ip", QStringList{"geoip:private", "geoip:cn"}, "d0"));
            list.push_back(rule("do", domesticDomains(), "d0"));
        }
    } else {
        SplitEntries block;
        block.add(rules->blockDomains);
        SplitEntries direct;
        direct.add(rules->directDomains);
        direct.add(rules->directIps);
        SplitEntries proxy;
        proxy.add(rules->proxyDomains);
        // The tuples hold references to the three objects above, which is why the loop can move
        // the arrays out although it binds each tuple as const.
        const std::tuple<util::Json &, const char *, const char *> candidates[] = {
            {block.domains, "do", "x0"},  {block.addresses, "ip", "x0"}, {direct.domains, "do", "d0"},
            {direct.addresses, "ip", "d0"}, {proxy.domains, "do", "p0"}, {proxy.addresses, "ip", "p0"}};
        for (const auto &[entries, matchKey, target] : candidates) {
            // An empty array gets no rule, so the list holds between zero and six.
            if (!entries.empty())
                list.push_back(rule(matchKey, std::move(entries), target));
        }
    }
    // The "ds" value follows the presence of rules, not the mode.
    return {{"ds", rules ? "as" : "in"}, {"rl", std::move(list)}};
}

util::Json buildPolicySection()
{
    return {{"ls", {{"0", {{"hs", 4}, {"ci", 300}, {"uo", 5}, {"dlo", 5}, {"bs", 64}}}}},
            {"sy", {{"su", false}, {"sd", false}}}};
}

QString buildCoreConfig(const CoreSettings &core, const ProxyNode &node, const std::optional<RoutingRuleSet> &rules,
                        const QStringList &dnsList)
{
    util::Json dns = buildDnsSection(core.routeMode, rules, dnsList);
    util::Json inbounds = buildInbounds(core.httpPort, core.socksPort);
    util::Json outbounds = buildOutboundList(node);
    util::Json routing = buildRoutingSection(core.routeMode, rules);
    util::Json policy = buildPolicySection();
    const util::Json document = {{"L", {{"lv", "warning"}}}, {"D", std::move(dns)},     {"I", std::move(inbounds)},
                                 {"O", std::move(outbounds)},  {"R", std::move(routing)}, {"P", std::move(policy)}};
    // Bytes that are not valid UTF-8, for example in a node's parameters, are replaced instead of
    // making dump throw.
    return QString::fromStdString(document.dump(-1, ' ', false, util::Json::error_handler_t::replace));
}

QString buildCoreConfig(const CoreSettings &core, const ProxyNode &node, const std::optional<RoutingRuleSet> &rules)
{
    // Without a held configuration the list is empty, and buildDnsSection uses its fallback
    // servers.
    const auto &config = panel::airportService().config();
    return buildCoreConfig(core, node, rules, config ? config->dnsList : QStringList());
}

} // namespace solvane::engine
