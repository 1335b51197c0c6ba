/*
 * Checks the JSON that buildCoreConfig produces from a node, a route mode, optional routing rules
 * and a DNS list. Most routing tests go through compile, which uses one fixed trojan node and
 * parses the result, so they can compare single sections such as "D" and "R". Outbound details are
 * covered by a table whose rows each pick one part of the first outbound by JSON pointer. One test
 * changes the configuration of the shared airport service and puts a default one back at its end.
 * The last test expects an exception for parameters of the wrong type.
 */
#include "engine/outbound_builders.h"
#include "engine/outbound_params.h"
#include "engine/proxy_config.h"
#include "node_test_util.h"
#include "panel/airport_service.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

using namespace solvane;
using namespace solvane::engine;
using test::json;

namespace {

// Builds a node from JSON for the tests below. ASSERT_TRUE cannot be used in a function that
// returns a value, so a refused node is recorded as a failure and a default node is returned,
// which avoids dereferencing an empty optional.
ProxyNode nodeFrom(const char *fields)
{
    std::optional<ProxyNode> node = ProxyNode::fromJson(json(fields));
    EXPECT_TRUE(node) << fields;
    return node.value_or(ProxyNode());
}

const char *const kTrojanNode = R"({"name":"T","server":"t.example.com","port":443,"protocol":"trojan","credential":"pw","extra":{}})";

// Compiles with the fixed node and parses the text again. The temporary byte array lives until the
// end of the full expression, so the pointer handed to json stays valid while parsing.
util::Json compile(RouteMode mode, const std::optional<RoutingRuleSet> &rules, const QStringList &dns)
{
    return json(buildCoreConfig({mode, 21080, 21081}, nodeFrom(kTrojanNode), rules, dns).toUtf8().constData());
}

// Takes the built-in list in its own order, so the expectations below follow it without a second
// copy.
util::Json domesticJson()
{
    util::Json list = util::Json::array();
    for (const QString &domain : domesticDomains())
        list.push_back(domain.toStdString());
    return list;
}

// The four lists are all of type QStringList, so swapped arguments would still compile; the order
// is direct domains, direct addresses, block, proxy.
RoutingRuleSet ruleSet(QStringList direct, QStringList directIps, QStringList block, QStringList proxy)
{
    RoutingRuleSet rules;
    rules.version = "1";
    rules.airportId = "A";
    rules.directDomains = std::move(direct);
    rules.directIps = std::move(directIps);
    rules.blockDomains = std::move(block);
    rules.proxyDomains = std::move(proxy);
    return rules;
}

} // namespace

TEST(ProxyConfig, BuiltInListsHaveTheirFixedShape)
{
    EXPECT_EQ(privateAddressRanges().size(), 6);
    ASSERT_EQ(domesticDomains().size(), 34);
    EXPECT_EQ(domesticDomains().mid(0, 4), QStringList({"domain:cn", "domain:xn--fiqs8s", "domain:xn--55qx5d", "domain:xn--io0a7i"}));
    // The prefix "domain:" has 7 characters, so a longer entry has something after it.
    for (const QString &domain : domesticDomains())
        EXPECT_TRUE(domain.startsWith("domain:") && domain.size() > 7) << domain.toStdString();
    // A set drops duplicates, so a size of 34 again means that no domain is repeated.
    EXPECT_EQ(QSet<QString>(domesticDomains().begin(), domesticDomains().end()).size(), 34);
}

TEST(ProxyConfig, GlobalModeRoutesNothingAndUsesTheAirportDns)
{
    test::LogCapture log;
    const util::Json document = compile(RouteMode::global, std::nullopt, {"1.1.1.1", "8.8.4.4"});
    EXPECT_EQ(document["D"], json(R"({"sv":["1.1.1.1","8.8.4.4","localhost"],"qs":"v4"})"));
    EXPECT_EQ(document["R"], json(R"({"ds":"in","rl":[]})"));
    EXPECT_EQ(log.lines(), QStringList({"[ProxyConfig] Using API DNS: [1.1.1.1, 8.8.4.4]"}));

    // A second capture, made after the first compilation, so the single line expected below
    // belongs to the run with the empty DNS list.
    test::LogCapture fallbackLog;
    EXPECT_EQ(compile(RouteMode::global, std::nullopt, {})["D"]["sv"], json(R"(["8.8.8.8","1.1.1.1","localhost"])"));
    EXPECT_EQ(fallbackLog.lines(), QStringList({"[ProxyConfig] API DNS empty, using fallback"}));
}

TEST(ProxyConfig, RuleModesWithoutRulesUseTheBuiltInDomesticRules)
{
    const util::Json domesticResolver = {{"a", "223.5.5.5"}, {"p", 53}, {"dm", domesticJson()}};
    const util::Json rule = compile(RouteMode::rule, std::nullopt, {"1.1.1.1", "8.8.4.4"});
    EXPECT_EQ(rule["D"]["sv"], util::Json::array({"1.1.1.1", domesticResolver, "localhost"}));
    EXPECT_EQ(rule["R"]["ds"], "in");
    EXPECT_EQ(rule["R"]["rl"],
              util::Json::array({{{"tp", "f"}, {"ip", json(R"(["10.0.0.0/8","172.16.0.0/12","192.168.0.0/16","127.0.0.0/8","169.254.0.0/16","100.64.0.0/10"])")}, {"ot", "d0"}},
                                 {{"tp", "f"}, {"do", domesticJson()}, {"ot", "d0"}}}));

    const util::Json lite = compile(RouteMode::iosLite, std::nullopt, {});
    EXPECT_EQ(lite["D"]["sv"], util::Json::array({"8.8.8.8", domesticResolver, "localhost"}));
    EXPECT_EQ(lite["R"]["rl"], util::Json::array({{{"tp", "f"}, {"ip", {"geoip:private", "geoip:cn"}}, {"ot", "d0"}},
                                                  {{"tp", "f"}, {"do", domesticJson()}, {"ot", "d0"}}}));
}

TEST(ProxyConfig, ProviderRulesAreSplitIntoDomainAndAddressEntries)
{
    // A bare domain is a domain entry, wherever it is listed; repeats across the
    // two direct lists appear once.
    const RoutingRuleSet rules = ruleSet({"domain:example.cn", "baidu.com", "10.1.0.0/16", "geoip:cn"},
                                         {"192.168.1.1", "baidu.com", "2001:db8::/32", "full:www.example.cn"},
                                         {"keyword:ads", "203.0.113.7"}, {"regexp:^x", "::1"});
    const util::Json document = compile(RouteMode::rule, rules, {"1.1.1.1"});
    // Once a rule set is given, the resolver for domestic domains is no longer added.
    EXPECT_EQ(document["D"]["sv"], json(R"(["1.1.1.1","localhost"])"));
    EXPECT_EQ(document["R"], json(R"({"ds":"as","rl":[
        {"tp":"f","do":["keyword:ads"],"ot":"x0"},
        {"tp":"f","ip":["203.0.113.7"],"ot":"x0"},
        {"tp":"f","do":["domain:example.cn","baidu.com","full:www.example.cn"],"ot":"d0"},
        {"tp":"f","ip":["10.1.0.0/16","geoip:cn","192.168.1.1","2001:db8::/32"],"ot":"d0"},
        {"tp":"f","do":["regexp:^x"],"ot":"p0"},
        {"tp":"f","ip":["::1"],"ot":"p0"}]})"));

    // Empty lists yield no rule at all, so the one proxy domain gives a single entry.
    EXPECT_EQ(compile(RouteMode::iosLite, ruleSet({}, {}, {}, {"domain:x.com"}), {})["R"],
              json(R"({"ds":"as","rl":[{"tp":"f","do":["domain:x.com"],"ot":"p0"}]})"));
    // An empty rule set is not the same as none: the built-in domestic rules do not step in, and
    // "ds" is "as" instead of "in".
    EXPECT_EQ(compile(RouteMode::rule, ruleSet({}, {}, {}, {}), {})["R"], json(R"({"ds":"as","rl":[]})"));
    // Global mode ignores a rule set for the rules but still says one was given.
    EXPECT_EQ(compile(RouteMode::global, ruleSet({"a.com"}, {}, {}, {}), {})["R"], json(R"({"ds":"as","rl":[]})"));
}

TEST(ProxyConfig, RepeatsWithinARuleKeepTheFirstPlaceTheyTook)
{
    // Repeats within a list and across the two direct lists are dropped; the
    // same entry in another rule stays there.
    const RoutingRuleSet rules = ruleSet({"b.com", "10.0.0.0/8", "a.com"}, {"a.com", "10.0.0.0/8", "c.com", "b.com", "::1"},
                                         {"x.com", "1.1.1.1", "y.com", "x.com", "1.1.1.1"}, {"y.com", "a.com", "y.com"});
    // For the direct rule the first list gives b.com and a.com, and the second adds c.com alone,
    // since its other domains were already taken. The entry y.com is kept under both x0 and p0
    // because repeats are dropped per rule.
    EXPECT_EQ(compile(RouteMode::rule, rules, {})["R"]["rl"], json(R"([
        {"tp":"f","do":["x.com","y.com"],"ot":"x0"},
        {"tp":"f","ip":["1.1.1.1"],"ot":"x0"},
        {"tp":"f","do":["b.com","a.com","c.com"],"ot":"d0"},
        {"tp":"f","ip":["10.0.0.0/8","::1"],"ot":"d0"},
        {"tp":"f","do":["y.com","a.com"],"ot":"p0"}])"));
}

TEST(ProxyConfig, AddressEntries)
{
    // A prefix length of 0 is valid for both address families, and a geoip: name counts as an
    // address entry without being one in form.
    for (const char *entry : {"1.2.3.4", "10.0.0.0/8", "0.0.0.0/0", "::1", "2001:db8::/32", "::/0", "geoip:private"})
        EXPECT_TRUE(isAddressEntry(entry)) << entry;
    // Prefix lengths end at 32 for IPv4 and 128 for IPv6, so 33 and 129 fail. "geoip" fails for
    // lack of its colon, and full: marks a domain even when digits follow.
    for (const char *entry : {"baidu.com", "domain:cn", "1.2.3", "1.2.3.4/33", "10.0.0.0/", "10.0.0.0/x", "2001:db8::/129",
                              "256.1.1.1", "geoip", "", "full:1.2.3.4"})
        EXPECT_FALSE(isAddressEntry(entry)) << entry;
}

TEST(ProxyConfig, InboundsAndTheAirportDnsOverload)
{
    const util::Json document = json(buildCoreConfig({RouteMode::global, 3000, 3001}, nodeFrom(kTrojanNode), std::nullopt).toUtf8().constData());
    EXPECT_EQ(document["I"][0]["p"], 3000);
    EXPECT_EQ(document["I"][1]["p"], 3001);
    std::vector<std::string> keys;
    for (const auto &[key, value] : document.items())
        keys.push_back(key);
    // Pins the order of the top-level sections, not just their presence.
    EXPECT_EQ(keys, std::vector<std::string>({"L", "D", "I", "O", "R", "P"}));

    panel::AirportConfig config;
    config.dnsList = {"9.9.9.9"};
    panel::airportService().setConfig(config);
    const QString withAirport = buildCoreConfig({RouteMode::global, 3000, 3001}, nodeFrom(kTrojanNode), std::nullopt);
    EXPECT_EQ(json(withAirport.toUtf8().constData())["D"]["sv"], json(R"(["9.9.9.9","localhost"])"));
    // The service outlives this test, so a default configuration is put back for those that run
    // later.
    panel::airportService().setConfig(panel::AirportConfig());
}

namespace {

struct OutboundCase {
    const char *label;
    const char *node;
    const char *pointer; // into the compiled outbound "p0"
    const char *expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OutboundCase. Failures then show the label instead of raw bytes.
void PrintTo(const OutboundCase &c, std::ostream *out) { *out << c.label; }

// Several rows deal with socket options, where the defaults are "ki" 30 and "nd" true. A readable
// value from the node replaces its default: tcpKeepAliveInterval "15" becomes 15 and "ki"
// disappears. An unreadable one, such as tcp_no_delay "maybe", leaves the default in place. For
// corvid there is no "ki" default, and of the options given just mark and tcpNoDelay remain. In
// the last row the empty pointer selects the whole outbound, which shows that protocol names are
// case-sensitive and that an unknown one still gets a tag and socket options.
const OutboundCase kOutboundCases[] = {
    {"vmess without alter id or security",
     R"({"name":"n","server":"s","port":1,"protocol":"vmess","credential":"u","extra":{}})", "/s/vn/0/us/0", R"({"i":"u","ai":0,"sc":"auto"})"},
    {"vmess with an alter id that is not a number",
     R"({"name":"n","server":"s","port":1,"protocol":"vmess","alterId":"x","extra":{}})", "/s/vn/0/us/0/ai", "0"},
    {"vmess tls without server name, ALPN, fingerprint or race",
     R"({"name":"n","server":"s","port":1,"protocol":"vmess","extra":{"tls":"tls"}})", "/ss", R"({"n":"tcp","sc":"tls","so":{"ki":30,"nd":true}})"},
    {"vless over tcp without header type",
     R"({"name":"n","server":"s","port":1,"protocol":"vless","network":"tcp","extra":{}})", "/ss/tc", R"({"hdr":{"tp":"none"}})"},
    {"vless Reality takes the host as server name",
     R"({"name":"n","server":"s","port":1,"protocol":"vless","extra":{"security":"reality","host":"h.example.com"}})", "/ss/rs",
     R"({"sn":"h.example.com","ais":false,"sh":false})"},
    {"trojan without sni or host names the server",
     R"({"name":"n","server":"t.example.com","port":1,"protocol":"trojan","extra":{}})", "/ss/ts", R"({"sn":"t.example.com"})"},
    {"websocket without a path, with an empty host",
     R"({"name":"n","server":"s","port":1,"protocol":"vmess","network":"ws","extra":{"host":""}})", "/ss/ws", R"({"pa":"/"})"},
    {"h2 host list with an empty piece",
     R"({"name":"n","server":"s","port":1,"protocol":"vmess","network":"h2","extra":{"host":"a.example.com, ,b.example.com"}})", "/ss/ht",
     R"({"host":["a.example.com","b.example.com"]})"},
    {"socket option in a nested block, snake case",
     R"({"name":"n","server":"s","port":1,"protocol":"trojan","extra":{"sockopt":{"tcp_fast_open":"yes","tcp_no_delay":"maybe"}}})", "/ss/so",
     R"({"tcpFastOpen":true,"ki":30,"nd":true})"},
    {"keep-alive given by the node is not doubled",
     R"({"name":"n","server":"s","port":1,"protocol":"trojan","extra":{"tcpKeepAliveInterval":"15"}})", "/ss/so",
     R"({"tcpKeepAliveInterval":15,"nd":true})"},
    {"handshake race as text, and only under reality-opts",
     R"({"name":"n","server":"s","port":1,"protocol":"trojan","extra":{"reality-opts":{"hr":"250"}}})", "/ss/ts",
     R"({"sn":"s","handshakeRace":250})"},
    {"wireguard defaults, keep-alive 0 left out",
     R"({"name":"n","server":"1.2.3.4","port":51820,"protocol":"wireguard","credential":"k","extra":{"keepAlive":0}})", "/s",
     R"({"sk":"k","a":["10.0.0.1/32"],"pr":[{"ep":"1.2.3.4:51820","pk":""}],"mt":1420})"},
    {"wireguard addresses as a list",
     R"({"name":"n","server":"w","port":1,"protocol":"wireguard","extra":{"address":["10.0.0.2/32",7],"reserved":"1,2"}})", "/s/a",
     R"(["10.0.0.2/32","7"])"},
    {"tuic without alpn or sni",
     R"({"name":"n","server":"t.example.com","port":1,"protocol":"tuic","extra":{}})", "/ss/ts", R"({"sn":"t.example.com","al":["h3"]})"},
    {"shadowsocks without a cipher",
     R"({"name":"n","server":"s","port":1,"protocol":"shadowsocks","extra":{}})", "/s", R"({"m":"aes-128-gcm","sv":[{"a":"s","p":1,"pw":"","m":"aes-128-gcm","ut":true}]})"},
    {"corvid security none, network ignored",
     R"({"name":"n","server":"s","port":1,"protocol":"corvid","network":"ws","extra":{"security":"none"}})", "/ss",
     R"({"n":"tcp","sc":"none","so":{"nd":true}})"},
    {"corvid drops keep-alive and fragment options; its own no-delay stays",
     R"({"name":"n","server":"s","port":1,"protocol":"corvid","extra":{"so":{"tcp_keep_alive_interval":9,"tcp_fast_open":true,"interface":"eth0","tcp_no_delay":false,"mark":3}}})", "/ss/so",
     R"({"mark":3,"tcpNoDelay":false})"},
    {"a protocol in capitals is not supported",
     R"({"name":"n","server":"s","port":1,"protocol":"VMESS","extra":{}})", "", R"({"t":"p0","ss":{"so":{"ki":30,"nd":true}}})"},
};

// Holds no state; it exists to bind the parameter type for TEST_P.
class OutboundTable : public ::testing::TestWithParam<OutboundCase> {};

} // namespace

TEST_P(OutboundTable, CompilesThePart)
{
    const OutboundCase &c = GetParam();
    const util::Json outbound = buildOutboundList(nodeFrom(c.node)).at(0);
    // The pointer lookup with at throws when the part is absent, so a missing part fails the row
    // instead of comparing as null. The dump shows the full outbound on a mismatch.
    EXPECT_EQ(outbound.at(util::Json::json_pointer(c.pointer)), json(c.expected)) << outbound.dump();
}

// Makes one test of each table row; a new row needs no further code.
INSTANTIATE_TEST_SUITE_P(EdgeCases, OutboundTable, ::testing::ValuesIn(kOutboundCases));

TEST(ProxyConfig, ParameterOfTheWrongTypeEndsTheCompilationWithAReason)
{
    // These parameters are not converted: "1280" is refused as an MTU, although the socket options
    // above accept "15" as text. The type names in the messages are JSON ones, so 2.5 is called a
    // number just as 443 is.
    struct { const char *node; const char *message; } cases[] = {
        {R"({"name":"n","server":"s","port":1,"protocol":"trojan","extra":{"sni":443}})", R"(Parameter "sni" must be a text, not number)"},
        {R"({"name":"n","server":"s","port":1,"protocol":"vless","extra":{"flow":["x"]}})", R"(Parameter "flow" must be a text, not array)"},
        {R"({"name":"n","server":"s","port":1,"protocol":"wireguard","extra":{"mtu":"1280"}})", R"(Parameter "mtu" must be an integer, not string)"},
        {R"({"name":"n","server":"s","port":1,"protocol":"wireguard","extra":{"keepAlive":2.5}})", R"(Parameter "keepAlive" must be an integer, not number)"},
        {R"({"name":"n","server":"s","port":1,"protocol":"corvid","extra":{"ticket":{"a":1}}})", R"(Parameter "ticket" must be a text, not object)"},
    };
    for (const auto &c : cases) {
        try {
            buildCoreConfig({RouteMode::global, 1, 2}, nodeFrom(c.node), std::nullopt, {});
            // Reached when nothing was thrown. The failure is not fatal, so the remaining cases
            // still run.
            ADD_FAILURE() << "no error for " << c.node;
        } catch (const OutboundTypeError &error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}
