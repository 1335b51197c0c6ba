#include "engine/clash_subscription.h"
#include "engine/node_values.h"
#include "engine/outbound_builders.h"
#include "engine/yaml_reader.h"
#include "node_test_util.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace solvane;
using engine::parseClashProxies;
using engine::parseSubscriptionContent;
using test::json;
using test::nodeFields;

namespace {

QStringList namesOf(const engine::NodeList &nodes)
{
    QStringList names;
    for (const auto &node : nodes)
        names << node.name;
    return names;
}

struct ClashCase {
    const char *label;
    const char *proxy; // one item of "proxies"
    const char *expected;
};

void PrintTo(const ClashCase &c, std::ostream *out) { *out << c.label; }

const ClashCase kClashCases[] = {
    {"vmess over ws: sni wins over servername, tls and alpn normalised",
     R"(
    name: VM ws
    type: vmess
    server: vm.example.com
    port: 443
    uuid: u-1
    cipher: aes-128-gcm
    tls: true
    servername: old.example.com
    sni: new.example.com
    client-fingerprint: chrome
    ws-opts: {path: /ws, headers: {Host: cdn.example.com}}
    alpn: [h2, http/1.1])",
     R"({"name":"VM ws","server":"vm.example.com","port":443,"protocol":"vmess","credential":"u-1","alterId":"0","network":"ws","security":"aes-128-gcm",
         "extra":{"name":"VM ws","type":"vmess","server":"vm.example.com","port":443,"uuid":"u-1","cipher":"aes-128-gcm","tls":"tls","servername":"old.example.com",
                  "sni":"new.example.com","client-fingerprint":"chrome","ws-opts":{"path":"/ws","headers":{"Host":"cdn.example.com"}},"alpn":"h2,http/1.1",
                  "host":"cdn.example.com","path":"/ws","fp":"chrome"}})"},
    {"vmess without network but with grpc options, port as text",
     R"({name: VG, type: vmess, server: g.example.com, port: "8443", uuid: u2, alterId: 4, grpc-opts: {grpc-service-name: svc, multiMode: "yes"}})",
     R"({"name":"VG","server":"g.example.com","port":8443,"protocol":"vmess","credential":"u2","alterId":"4","network":"grpc","security":"auto",
         "extra":{"name":"VG","type":"vmess","server":"g.example.com","port":"8443","uuid":"u2","alterId":4,"grpc-opts":{"grpc-service-name":"svc","multiMode":"yes"},
                  "serviceName":"svc","multiMode":true}})"},
    {"trojan with grpc options stays on tcp; sni falls back to the server",
     R"({name: TG, type: trojan, server: t.example.com, port: 443, password: pw, grpc-opts: {grpc-service-name: svc}})",
     R"({"name":"TG","server":"t.example.com","port":443,"protocol":"trojan","credential":"pw","alterId":null,"network":"tcp","security":null,
         "extra":{"name":"TG","type":"trojan","server":"t.example.com","port":443,"password":"pw","grpc-opts":{"grpc-service-name":"svc"},
                  "serviceName":"svc","sni":"t.example.com"}})"},
    {"vless Reality: an unquoted short id keeps its text",
     R"(
    name: VR
    type: vless
    server: r.example.com
    port: 443
    uuid: u3
    flow: xtls-rprx-vision
    network: tcp
    tls: true
    servername: www.example.com
    skip-cert-verify: true
    client-fingerprint: safari
    reality-opts: {public-key: PK, short-id: 0123})",
     R"({"name":"VR","server":"r.example.com","port":443,"protocol":"vless","credential":"u3","alterId":null,"network":"tcp","security":null,
         "extra":{"name":"VR","type":"vless","server":"r.example.com","port":443,"uuid":"u3","flow":"xtls-rprx-vision","network":"tcp","tls":true,
                  "servername":"www.example.com","skip-cert-verify":true,"client-fingerprint":"safari","reality-opts":{"public-key":"PK","short-id":123},
                  "sni":"www.example.com","security":"reality","allowInsecure":true,"fp":"safari","pbk":"PK","sid":"0123"}})"},
    {"vless over xhttp options",
     R"({name: VX, type: vless, server: x.example.com, port: 443, uuid: u4, tls: true, xhttp-opts: {path: /x, host: [" a.example.com ", b.example.com], mode: auto, headers: {X-A: "1"}}})",
     R"({"name":"VX","server":"x.example.com","port":443,"protocol":"vless","credential":"u4","alterId":null,"network":"xhttp","security":null,
         "extra":{"name":"VX","type":"vless","server":"x.example.com","port":443,"uuid":"u4","tls":true,
                  "xhttp-opts":{"path":"/x","host":[" a.example.com ","b.example.com"],"mode":"auto","headers":{"X-A":"1"}},
                  "host":"a.example.com,b.example.com","path":"/x","mode":"auto","headers":{"X-A":"1"},"sni":"x.example.com","security":"tls"}})"},
    {"ss: the entry itself is the extra map; an unquoted password reads as written",
     R"({name: S1, type: ss, server: s.example.com, port: 8388, cipher: aes-256-gcm, password: 012345, udp: true})",
     R"({"name":"S1","server":"s.example.com","port":8388,"protocol":"shadowsocks","credential":"012345","alterId":null,"network":null,"security":"aes-256-gcm",
         "extra":{"name":"S1","type":"ss","server":"s.example.com","port":8388,"cipher":"aes-256-gcm","password":12345,"udp":true}})"},
    {"shadowsocks2022 takes the cipher from method",
     R"({name: S2, type: shadowsocks2022, server: s2.example.com, port: 443, method: 2022-blake3-aes-128-gcm, password: 0777})",
     R"({"name":"S2","server":"s2.example.com","port":443,"protocol":"shadowsocks","credential":"0777","alterId":null,"network":null,"security":"2022-blake3-aes-128-gcm",
         "extra":{"name":"S2","type":"shadowsocks2022","server":"s2.example.com","port":443,"method":"2022-blake3-aes-128-gcm","password":"0777"}})"},
    {"hysteria2 without sni or peer",
     R"({name: H, type: hysteria2, server: h.example.com, port: 443, password: pw, up: 100})",
     R"({"name":"H","server":"h.example.com","port":443,"protocol":"hysteria2","credential":"pw","alterId":null,"network":"udp","security":null,
         "extra":{"name":"H","type":"hysteria2","server":"h.example.com","port":443,"password":"pw","up":"100","sni":null}})"},
    {"hysteria2 with a numeric password and bandwidths: texts as written",
     R"({name: H2, type: hysteria2, server: h.example.com, port: 443, password: 0123, up: 50, down: 200, peer: p.example.com})",
     R"({"name":"H2","server":"h.example.com","port":443,"protocol":"hysteria2","credential":"0123","alterId":null,"network":"udp","security":null,
         "extra":{"name":"H2","type":"hysteria2","server":"h.example.com","port":443,"password":"0123","up":"50","down":"200",
                  "peer":"p.example.com","sni":"p.example.com"}})"},
    {"wireguard on IPv6 with reserved as text",
     R"({name: W1, type: wireguard, server: "2001:db8::9", port: 51820, private-key: PRIV, public-key: PUB, ip: 10.0.0.5/32, mtu: 1280, reserved: "abc", allowed-ips: [0.0.0.0/0, "::/0"]})",
     R"({"name":"W1","server":"2001:db8::9","port":51820,"protocol":"wireguard","credential":"PRIV","alterId":null,"network":null,"security":null,
         "extra":{"name":"W1","type":"wireguard","server":"2001:db8::9","port":51820,"private-key":"PRIV","public-key":"PUB","ip":"10.0.0.5/32","mtu":1280,
                  "reserved":null,"allowed-ips":["0.0.0.0/0","::/0"],"privateKey":"PRIV","secretKey":"PRIV","publicKey":"PUB","endpoint":"[2001:db8::9]:51820",
                  "address":"10.0.0.5/32","allowedIPs":"0.0.0.0/0,::/0"}})"},
    {"wireguard with reserved bytes and defaults",
     R"({name: W2, type: wireguard, server: w.example.com, port: 51820, privateKey: PRIV2, reserved: [1, 2, 3]})",
     R"({"name":"W2","server":"w.example.com","port":51820,"protocol":"wireguard","credential":"PRIV2","alterId":null,"network":null,"security":null,
         "extra":{"name":"W2","type":"wireguard","server":"w.example.com","port":51820,"privateKey":"PRIV2","reserved":[1,2,3],"secretKey":"PRIV2",
                  "publicKey":"","endpoint":"w.example.com:51820","address":"10.0.0.1/32","mtu":1420}})"},
    {"tuic with token and an alpn list",
     R"({name: TU, type: tuic, server: tu.example.com, port: 443, uuid: U, token: TOK, congestion-controller: bbr, alpn: [h3]})",
     R"({"name":"TU","server":"tu.example.com","port":443,"protocol":"tuic","credential":"U","alterId":null,"network":null,"security":null,
         "extra":{"name":"TU","type":"tuic","server":"tu.example.com","port":443,"uuid":"U","token":"TOK","congestion-controller":"bbr","alpn":"h3",
                  "password":"TOK","congestion_control":"bbr","udp_relay_mode":"native","sni":"tu.example.com"}})"},
    {"anytls: its own pbk wins over the Reality key",
     R"({name: AT, type: anytls, server: a.example.com, port: 443, password: pw, sni: s.example.com, alpn: [h2, http/1.1], reality-opts: {public-key: RPK, short-id: aa}, pbk: OWN})",
     R"({"name":"AT","server":"a.example.com","port":443,"protocol":"anytls","credential":"pw","alterId":null,"network":"tcp","security":null,
         "extra":{"name":"AT","type":"anytls","server":"a.example.com","port":443,"password":"pw","sni":"s.example.com","alpn":"h2,http/1.1",
                  "reality-opts":{"public-key":"RPK","short-id":"aa"},"pbk":"OWN","security":"reality","sid":"aa"}})"},
    {"corvid: Reality without security, options from its block, own pbk wins",
     R"(
    name: CV
    type: corvid
    server: c.example.com
    port: 443
    password: pw
    reality-opts: {public-key: RPK, short-id: 0123}
    pbk: OWN
    template-id: T7
    cn-reachable: true
    skip-cert-verify: true
    alpn: [h2]
    corvid: {persona: reader, coverRoutes: ["/a"]})",
     R"({"name":"CV","server":"c.example.com","port":443,"protocol":"corvid","credential":"pw","alterId":null,"network":"tcp","security":null,
         "extra":{"name":"CV","type":"corvid","server":"c.example.com","port":443,"password":"pw","reality-opts":{"public-key":"RPK","short-id":123},
                  "pbk":"OWN","template-id":"T7","cn-reachable":true,"skip-cert-verify":true,"alpn":"h2","corvid":{"persona":"reader","coverRoutes":["/a"]},
                  "persona":"reader","coverRoutes":["/a"],"templateId":"T7","security":"reality","sni":"c.example.com","allowInsecure":true,"sid":"0123",
                  "cnReachable":true}})"},
    {"an unhandled type keeps its word and the entry",
     R"({name: SK, type: socks5, server: k.example.com, port: 1080, username: u})",
     R"({"name":"SK","server":"k.example.com","port":1080,"protocol":"socks5","credential":null,"alterId":null,"network":null,"security":null,
         "extra":{"name":"SK","type":"socks5","server":"k.example.com","port":1080,"username":"u"}})"},
    {"a real-valued port gives 0; a missing name gives Unknown",
     R"({type: trojan, server: p.example.com, port: 443.0, password: pw, sni: x.example.com})",
     R"({"name":"Unknown","server":"p.example.com","port":0,"protocol":"trojan","credential":"pw","alterId":null,"network":"tcp","security":null,
         "extra":{"type":"trojan","server":"p.example.com","port":443.0,"password":"pw","sni":"x.example.com"}})"},
};

class ClashEntryTable : public ::testing::TestWithParam<ClashCase> {};

} // namespace

TEST_P(ClashEntryTable, MapsEveryField)
{
    const ClashCase &c = GetParam();
    const engine::NodeList nodes = parseClashProxies(QStringLiteral("proxies:\n  - ") + QString::fromUtf8(c.proxy) + "\n");
    ASSERT_EQ(nodes.size(), 1);
    EXPECT_EQ(nodeFields(nodes.front()), json(c.expected)) << nodeFields(nodes.front()).dump();
    // Every node a provider serves must also compile into the core's outbound.
    EXPECT_NO_THROW((void)engine::buildOutbound(nodes.front()));
}

INSTANTIATE_TEST_SUITE_P(EveryType, ClashEntryTable, ::testing::ValuesIn(kClashCases));

TEST(ClashProxies, MixedValidAndBrokenEntriesGiveExactlyTheValidNodes)
{
    const QString deep = QString("[").repeated(80) + QString("]").repeated(80);
    const QString document = QStringLiteral(R"(# a Clash profile
port: 7890
proxies:
  - {name: A, type: ss, server: a.example.com, port: 1, cipher: aes-128-gcm, password: p}
  - 42
  - [list, item]
  - "not json"
  - '["json", "list"]'
  - '{"name": "J", "type": "trojan", "server": "j.example.com", "port": 443, "password": "pw"}'
  - ? [complex, key]
    : value
  - {name: Deep, type: ss, x: %1}
  - ~
  - {name: B, type: vless, server: b.example.com, port: "8443", uuid: u}
proxy-groups: []
)").arg(deep);
    const engine::NodeList nodes = parseClashProxies(document);
    EXPECT_EQ(namesOf(nodes), QStringList({"A", "J", "B"}));
    EXPECT_EQ(nodes.at(1).extra.at("sni"), "j.example.com");
}

TEST(ClashProxies, DocumentsWithoutAProxySequenceGiveNothing)
{
    EXPECT_TRUE(parseClashProxies("proxies: {a: 1}").isEmpty());
    EXPECT_TRUE(parseClashProxies("proxies: *nowhere").isEmpty());
    EXPECT_TRUE(parseClashProxies("- a\n- b").isEmpty());
    EXPECT_TRUE(parseClashProxies("just text").isEmpty());
    EXPECT_TRUE(parseClashProxies("").isEmpty());
}

TEST(ClashProxies, ADocumentThatStopsLoadingKeepsTheEntriesBeforeTheFault)
{
    EXPECT_EQ(namesOf(parseClashProxies("proxies:\n"
                                        "  - {name: A, type: ss, server: a.example.com, port: 1}\n"
                                        "  - {name: B, type: ss, ser")),
              QStringList({"A"}));
}

namespace {

// Ten levels of ten-fold aliases: a billion values once expanded.
QString aliasChain(const QString &indent)
{
    QString chain = indent + "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
    for (int level = 1; level <= 9; ++level) {
        QStringList refs;
        for (int i = 0; i < 10; ++i)
            refs << QStringLiteral("*a%1").arg(level - 1);
        chain += indent + QStringLiteral("a%1: &a%1 [%2]\n").arg(level).arg(refs.join(", "));
    }
    return chain;
}

} // namespace

TEST(ClashProxies, AliasExpansionIsBounded)
{
    // Anchored outside the proxies: the expansion is dropped and only the entry
    // that uses it is lost.
    const QString outside = aliasChain("") + "proxies:\n"
                                             "  - {name: ok, type: ss, server: s, port: 1}\n"
                                             "  - {name: bomb, type: ss, server: s, port: 1, x: *a9}\n"
                                             "  - {name: after, type: ss, server: s, port: 1}\n";
    EXPECT_EQ(namesOf(parseClashProxies(outside)), QStringList({"ok", "after"}));

    // Expanded inside an entry: reading ends there, the nodes before it stand.
    const QString inside = "proxies:\n"
                           "  - {name: ok, type: ss, server: s, port: 1}\n"
                           "  - name: bomb\n"
                           "    type: ss\n" + aliasChain("    ") +
                           "  - {name: after, type: ss, server: s, port: 1}\n";
    EXPECT_EQ(namesOf(parseClashProxies(inside)), QStringList({"ok"}));
}

TEST(ClashProxies, AnchorsAndAliasesAreFollowed)
{
    const QString document = "common: &tls {tls: true, skip-cert-verify: true}\n"
                             "proxies:\n"
                             "  - {name: A, type: trojan, server: a.example.com, port: 443, password: p, opts: *tls}\n"
                             "  - &b {name: B, type: ss, server: b.example.com, port: 1}\n"
                             "  - *b\n"
                             "  - &b {name: C, type: ss, server: c.example.com, port: 1}\n"
                             "  - *b\n";
    const engine::NodeList nodes = parseClashProxies(document);
    // An anchor given again stands for its latest value.
    EXPECT_EQ(namesOf(nodes), QStringList({"A", "B", "B", "C", "C"}));
    EXPECT_EQ(nodes.at(0).extra.at("opts"), json(R"({"tls":true,"skip-cert-verify":true})"));
}

TEST(YamlReader, TypesPlainScalarsAndKeepsTheirText)
{
    std::vector<engine::YamlValue> items;
    const bool read = engine::readYamlRootSequence(
        "proxies:\n  - {a: '0123', b: 0123, c: ~, d: 1.5, e: yes, f: 0x1F, g: !!str 7, h: \"true\", i: True}\n", "proxies",
        [&](std::optional<engine::YamlValue> item) { items.push_back(*item); });
    ASSERT_TRUE(read);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].typed, json(R"({"a":"0123","b":123,"c":null,"d":1.5,"e":"yes","f":31,"g":"7","h":"true","i":true})"));
    EXPECT_EQ(items[0].written, json(R"({"a":"0123","b":"0123","c":null,"d":"1.5","e":"yes","f":"0x1F","g":"7","h":"true","i":"True"})"));

    engine::YamlLimits small;
    small.maxBytes = 8;
    EXPECT_THROW(engine::readYamlRootSequence("proxies: []", "proxies", [](auto) {}, small), engine::YamlReadError);
}

TEST(YamlReader, TextsAreAlwaysValidUtf8)
{
    // The YAML parser turns a NUL byte into malformed UTF-8 of its own; the
    // configuration later needs strict UTF-8 in every text.
    const QString document = QString::fromUtf8(QByteArray("proxies:\n- {\0_: x, name: \"a\0b\"}\n", 32));
    const engine::NodeList nodes = parseClashProxies(document);
    ASSERT_EQ(nodes.size(), 1);
    EXPECT_NO_THROW((void)nodes.front().toJson().dump());
}

TEST(YamlReader, CharactersYamlForbidsCostOneCharacterNotTheDocument)
{
    // Control characters and malformed UTF-8 each become U+FFFD; the rest of
    // the document, and every text, stands.
    std::vector<engine::YamlValue> items;
    const std::string document = "proxies:\n  - {name: \"a\x01" "b\", x: c\x7f\xff}\n  - {name: d}\n";
    ASSERT_TRUE(engine::readYamlRootSequence(document, "proxies",
                                             [&](std::optional<engine::YamlValue> item) { items.push_back(*item); }));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].typed, json(R"({"name":"a\uFFFDb","x":"c\uFFFD\uFFFD"})"));
    EXPECT_EQ(items[1].typed, json(R"({"name":"d"})"));

    std::string storage;
    const std::string clean = "proxies:\n  - {name: \"香港 01\"}\n";
    EXPECT_EQ(engine::readableYamlText(clean, storage).data(), clean.data()) << "a clean body is read in place";
}

TEST(YamlReader, AnAliasOfNoAnchorEndsTheDocument)
{
    int visited = 0;
    EXPECT_THROW(engine::readYamlRootSequence("proxies:\n  - {name: a}\n  - *missing\n  - {name: b}\n", "proxies",
                                              [&](auto) { ++visited; }),
                 engine::YamlReadError);
    EXPECT_EQ(visited, 1);
}

namespace {

// The written side as a view shows it, every value resolved: what a full
// written tree holds.
util::Json resolvedWritten(const engine::YamlView &view)
{
    if (!view.isMap())
        return view.written();
    util::Json map = util::Json::object();
    for (const auto &entry : view.typed().items())
        map[entry.key()] = resolvedWritten(view[entry.key()]);
    return map;
}

std::vector<engine::YamlValue> readItems(const std::string &document, engine::YamlWrittenSide side)
{
    std::vector<engine::YamlValue> items;
    engine::readYamlRootSequence(
        document, "proxies", [&](std::optional<engine::YamlValue> item) { items.push_back(item.value_or(engine::YamlValue{})); },
        {}, side);
    return items;
}

const std::string kWrittenSideDocuments[] = {
    "proxies:\n  - {a: '0123', b: 0123, c: ~, d: 1.5, e: yes, f: 0x1F, g: !!str 7, h: \"true\", i: True, j: 443, k: -7, l: +7, m: false}\n",
    "proxies:\n  - {a: {b: {c: 1, d: x}, e: y}, f: {g: z}, h: 2}\n  - {only: texts, here: {too: yes}}\n",
    "proxies:\n  - {l: [1, a, {p: 2, q: r}, [3, s]], m: [a, b], n: [], o: [1, true], p: [[1], {q: 2}], r: [1, 01]}\n"
    "  - [x, 1]\n  - 42\n  - text\n",
    "proxies:\n  - {a: 1, a: x, b: y, b: 2}\n",
    "proxies:\n  - &x {p: 1, q: v}\n  - {k: *x, j: 0o7, l: [*x, 1]}\n",
    "x: &y {p: 1}\nproxies:\n  - {k: *y, l: [*y]}\n",
    "proxies:\n  - {1: a, ~: b, 'q': c, true: d, !!str 5: e, \"\": f, null: g}\n",
};

// Reads every document with a written side that leaves things out and in
// full: the same typed trees, and the same of what expectSame compares.
template<typename ExpectSame>
void expectReadAsInFull(engine::YamlWrittenSide side, ExpectSame expectSame)
{
    for (const std::string &document : kWrittenSideDocuments) {
        const std::vector<engine::YamlValue> full = readItems(document, engine::YamlWrittenSide::Full);
        const std::vector<engine::YamlValue> partial = readItems(document, side);
        ASSERT_EQ(partial.size(), full.size()) << document;
        for (std::size_t i = 0; i < full.size(); ++i) {
            EXPECT_EQ(partial[i].typed, full[i].typed) << document;
            expectSame(partial[i], full[i], document);
        }
    }
}

// What a reader of texts gets from a view: every scalar through text(), every
// list's items as asText gives them.
util::Json textsOf(const engine::YamlView &view)
{
    if (view.isMap()) {
        util::Json map = util::Json::object();
        for (const auto &entry : view.typed().items())
            map[entry.key()] = textsOf(view[entry.key()]);
        return map;
    }
    if (view.isList()) {
        util::Json list = util::Json::array();
        for (const util::Json &item : view.written())
            list.push_back(engine::asText(item).value_or("(none)"));
        return list;
    }
    const std::optional<std::string> text = view.text();
    return text ? util::Json(*text) : util::Json();
}

} // namespace

TEST(YamlReader, ASparseWrittenSideReadsAsTheFullOne)
{
    expectReadAsInFull(engine::YamlWrittenSide::WhereItDiffers,
                       [](const engine::YamlValue &sparse, const engine::YamlValue &full, const std::string &document) {
                           EXPECT_EQ(resolvedWritten(sparse.view()), full.written) << document;
                       });

    const std::vector<engine::YamlValue> sparse = readItems(kWrittenSideDocuments[0], engine::YamlWrittenSide::WhereItDiffers);
    EXPECT_TRUE(sparse[0].written["a"].is_null()) << "a text is not copied to the written side";
    EXPECT_EQ(sparse[0].written["b"], "0123");
}

TEST(YamlReader, TextsLeftOutWhereTheyReadAsTypedReadTheSameThroughText)
{
    expectReadAsInFull(engine::YamlWrittenSide::WhereItsTextDiffers,
                       [](const engine::YamlValue &fewest, const engine::YamlValue &full, const std::string &document) {
                           EXPECT_EQ(textsOf(fewest.view()), textsOf(full.view())) << document;
                       });

    const std::vector<engine::YamlValue> fewest = readItems(kWrittenSideDocuments[0], engine::YamlWrittenSide::WhereItsTextDiffers);
    const util::Json &written = fewest[0].written;
    EXPECT_TRUE(written.at("j").is_null() && written.at("m").is_null()) << "443 and false read as typed";
    EXPECT_EQ(written.at("b"), "0123");
    EXPECT_EQ(written.at("i"), "True");
    EXPECT_EQ(written.at("l"), "+7");
}

TEST(YamlReader, KeysOfEveryKindReadAsTheirText)
{
    const std::vector<engine::YamlValue> items =
        readItems("proxies:\n  - {1: a, ~: b, 'q': c, true: d, !!str 5: e, \"\": f, null: g, 0x1F: h}\n",
                  engine::YamlWrittenSide::Full);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].typed.dump(), R"({"1":"a","null":"g","q":"c","true":"d","5":"e","":"f","0x1F":"h"})");
}

TEST(YamlReader, CoreSchemaScalars)
{
    struct { const char *text; util::Json typed; } cases[] = {
        {"", nullptr}, {"null", nullptr}, {"NULL", nullptr}, {"true", true}, {"FALSE", false}, {"-7", -7}, {"+7", 7},
        {"0o17", 15}, {"1e3", 1000.0}, {".5", 0.5}, {"-1.", -1.0}, {"12abc", "12abc"}, {"1.2.3", "1.2.3"},
        {"0x", "0x"}, {"-0x1F", "-0x1F"}, {".", "."}, {"on", "on"}, {"99999999999999999999", 1e20}};
    for (const auto &c : cases)
        EXPECT_EQ(engine::typePlainScalar(c.text), c.typed) << c.text;
    EXPECT_TRUE(std::isinf(engine::typePlainScalar("-.inf").get<double>()));
    EXPECT_TRUE(std::isnan(engine::typePlainScalar(".NaN").get<double>()));
}

TEST(SubscriptionContent, ChoosesBetweenYamlAndLinks)
{
    EXPECT_TRUE(parseSubscriptionContent("\n  \n\t\n").isEmpty());

    // Every proxy is an info node: the answer is empty, and the body is not
    // read again as links (the block below would give a node).
    const QString infoOnly = QStringLiteral(
        "proxies:\n"
        "  - {name: \"剩余流量：10 GB\", type: ss, server: a, port: 1}\n"
        "  - {name: \"Traffic Reset: 3 days\", type: ss, server: a, port: 1}\n"
        "note: |\n"
        "  trojan://pw@x.example.com:443#Hidden\n");
    EXPECT_TRUE(parseSubscriptionContent(infoOnly).isEmpty());

    // A link list with "port:" in a query is tried as YAML first, then as links.
    const QString links = "trojan://pw@h.example.com:443?note=port:1#A\n"
                          "trojan://pw@h.example.com:443#官网 example.com\n"
                          "trojan://pw@h.example.com:443#B\n";
    EXPECT_EQ(namesOf(parseSubscriptionContent(links)), QStringList({"A", "B"}));

    // YAML without a usable proxy sequence falls back to the link reader.
    EXPECT_TRUE(parseSubscriptionContent("# profile\nproxies: []\n").isEmpty());

    const QString yaml = "proxies:\n"
                         "  - {name: HK, type: trojan, server: h.example.com, port: 443, password: p}\n"
                         "  - {name: 套餐到期：2030-01-01, type: trojan, server: h.example.com, port: 443, password: p}\n";
    EXPECT_EQ(namesOf(parseSubscriptionContent(yaml)), QStringList({"HK"}));
    // Info words match in any letter case, in link lists as well.
    EXPECT_TRUE(parseSubscriptionContent("trojan://p@h.example.com:1#EXPIRE soon").isEmpty());
}

TEST(SubscriptionContent, InfoWordsAreFoundAnywhereInAnyCase)
{
    const std::pair<const char *, bool> names[] = {
        {"Traffic left", true},   {"xxRESET", true},         {"Our WebSite", true}, {"expire", true},
        {"香港 Expire 1", true},   {"剩余流量 10G", true},      {"traffi", false},     {"Rese t", false},
        {"expir", false},         {"HK 01", false},           {"", false},           {"香港 01", false},
        {"tRaFfIc", true},        {"wwebsitee", true},
    };
    for (const auto &[name, isInfo] : names) {
        engine::ProxyNode node;
        node.name = QString::fromUtf8(name);
        EXPECT_EQ(engine::isInfoNode(node), isInfo) << name;
    }
}
