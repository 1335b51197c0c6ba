#include "engine/proxy_config.h"

#include "engine/outbound_builders.h"
#include "panel/airport_service.h"
#include "util/logger.h"

#include <arpa/inet.h>

namespace solvane::engine {
namespace {

const char *const kLogTag = "ProxyConfig";
const char *const kDomesticResolver = "223.5.5.5";
constexpr int kDomesticResolverPort = 53;
constexpr int kDefaultKeepAliveSeconds = 30;

util::Json toJson(const QStringList &items)
{
    util::Json array = util::Json::array();
    for (const QString &item : items)
        array.push_back(item.toStdString());
    return array;
}

util::Json rule(const char *matchKey, const QStringList &entries, const char *target)
{
    return {{"tp", "f"}, {matchKey, toJson(entries)}, {"ot", target}};
}

bool hasAnyKey(const util::Json &object, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        if (object.contains(key))
            return true;
    }
    return false;
}

// Entries of the lists, split into domain and address entries, each once.
struct SplitEntries {
    QStringList domains;
    QStringList addresses;

    void add(const QStringList &entries)
    {
        for (const QString &entry : entries) {
            QStringList &target = isAddressEntry(entry) ? addresses : domains;
            if (!target.contains(entry))
                target.append(entry);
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

bool isAddressEntry(const QString &entry)
{
    if (entry.startsWith(QLatin1String("geoip:")))
        return true;
    const std::string text = entry.toStdString();
    const size_t slash = text.find('/');
    const std::string address = text.substr(0, slash);
    unsigned char buffer[16];
    int maxPrefix = -1;
    if (inet_pton(AF_INET, address.c_str(), buffer) == 1)
        maxPrefix = 32;
    else if (inet_pton(AF_INET6, address.c_str(), buffer) == 1)
        maxPrefix = 128;
    if (maxPrefix < 0)
        return false;
    if (slash == std::string::npos)
        return true;
    const std::string prefix = text.substr(slash + 1);
    if (prefix.empty() || prefix.size() > 3 || prefix.find_first_not_of("0123456789") != std::string::npos)
        return false;
    return std::stoi(prefix) <= maxPrefix;
}

util::Json buildDnsSection(RouteMode mode, const std::optional<RoutingRuleSet> &rules, const QStringList &dnsList)
{
    if (!dnsList.isEmpty())
        util::logLine(kLogTag, QStringLiteral("Using API DNS: [%1]").arg(dnsList.join(QLatin1String(", "))));
    else
        util::logLine(kLogTag, QStringLiteral("API DNS empty, using fallback"));

    util::Json servers = util::Json::array();
    if (mode != RouteMode::global && !rules) {
        servers.push_back(dnsList.isEmpty() ? std::string("8.8.8.8") : dnsList.first().toStdString());
        servers.push_back({{"a", kDomesticResolver}, {"p", kDomesticResolverPort}, {"dm", toJson(domesticDomains())}});
        servers.push_back("localhost");
    } else if (!dnsList.isEmpty()) {
        servers = toJson(dnsList);
        servers.push_back("localhost");
    } else {
        servers = {"8.8.8.8", "1.1.1.1", "localhost"};
    }
    return {{"sv", std::move(servers)}, {"qs", "v4"}};
}

util::Json buildInbounds(int httpPort, int socksPort)
{
    const util::Json sniffing = {{"e", true}, {"dov", {"http", "tls"}}};
    util::Json socks = {{"t", "b1"}, {"p", socksPort}, {"l", "127.0.0.1"}, {"c", "b1"},
                        {"s", {{"au", "noauth"}, {"u", true}}}, {"sf", sniffing}};
    util::Json http = {{"t", "b2"}, {"p", httpPort}, {"l", "127.0.0.1"}, {"c", "b2"},
                       {"s", util::Json::object()}, {"sf", sniffing}};
    return util::Json::array({std::move(socks), std::move(http)});
}

util::Json buildOutboundList(const ProxyNode &node)
{
    util::Json proxy = buildOutbound(node);
    proxy["t"] = "p0";
    if (!proxy.contains("ss") || proxy["ss"].is_null())
        proxy["ss"] = util::Json::object();
    util::Json &stream = proxy["ss"];
    util::Json options = stream.contains("so") && stream["so"].is_object() ? stream["so"] : util::Json::object();
    if (node.protocol == QLatin1String("corvid")) {
        for (const char *key : {"bindAddr", "bind_addr", "fragment", "interface", "ki", "tcpCongestion", "tcpFastOpen",
                                "tcpKeepAliveInterval", "tcp_congestion", "tcp_fast_open", "tcp_keep_alive_interval"})
            options.erase(key);
    } else if (!hasAnyKey(options, {"ki", "tcpKeepAliveInterval", "tcp_keep_alive_interval"})) {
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
    if (mode == RouteMode::global || !rules) {
        if (mode == RouteMode::rule) {
            list.push_back(rule("ip", privateAddressRanges(), "d0"));
            list.push_back(rule("do", domesticDomains(), "d0"));
        } else if (mode == RouteMode::iosLite) {
            list.push_back(rule("ip", {"geoip:private", "geoip:cn"}, "d0"));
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
        const std::tuple<const QStringList &, const char *, const char *> candidates[] = {
            {block.domains, "do", "x0"},  {block.addresses, "ip", "x0"}, {direct.domains, "do", "d0"},
            {direct.addresses, "ip", "d0"}, {proxy.domains, "do", "p0"}, {proxy.addresses, "ip", "p0"}};
        for (const auto &[entries, matchKey, target] : candidates) {
            if (!entries.isEmpty())
                list.push_back(rule(matchKey, entries, target));
        }
    }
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
    return QString::fromStdString(document.dump(-1, ' ', false, util::Json::error_handler_t::replace));
}

QString buildCoreConfig(const CoreSettings &core, const ProxyNode &node, const std::optional<RoutingRuleSet> &rules)
{
    const auto &config = panel::airportService().config();
    return buildCoreConfig(core, node, rules, config ? config->dnsList : QStringList());
}

} // namespace solvane::engine
