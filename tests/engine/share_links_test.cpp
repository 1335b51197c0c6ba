/*
 * Pins down how share links become proxy nodes. A table pairs single links of several schemes with
 * the complete JSON of the node expected, and separate tests cover rejected links, parsers called
 * directly, lists and base64-wrapped lists. The table goes through parseShareLinks, the same entry
 * that takes whole lists, so choosing the parser by scheme is tested together with reading the
 * fields. Whole nodes are compared, so an unexpected key fails a case as surely as a missing one.
 * In a list a bad link is dropped without an error, while the vmess parser called directly throws
 * with a reason.
 */
#include "engine/share_links.h"
#include "node_test_util.h"

#include <gtest/gtest.h>

using namespace solvane;
using engine::parseShareLinks;
using test::json;
using test::nodeFields;

namespace {

// One table row. The expectation is JSON text rather than a built node, so fields that stay null
// and defaults filled in by the parser are spelled out in the row and have to match too.
struct LinkCase {
    const char *label;
    QString link;
    const char *expected; // every field of the one node the link gives
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of LinkCase. A
// failing case is then reported by its label instead of a dump of the struct's bytes.
void PrintTo(const LinkCase &c, std::ostream *out) { *out << c.label; }

// The name ends in characters that tell the two base64 alphabets apart: '>' closes a three-byte
// group, and its low six bits are 62, which the standard alphabet writes as '+' and the URL-safe
// one as '-'. The host is padded with spaces to show that values are trimmed. This string has to
// stay above the table, because objects of one source file are initialised from top to bottom and
// the first rows read it.
const std::string kVmessWs =
    R"({"v":"2","ps":"香港 01 ✓?>","add":"hk.example.com","port":"443","id":"b831381d-6324-4d53-ad4f-8cda48b30811","aid":"0","scy":"auto","net":"ws","type":"none","host":" cdn.example.com ","path":"/ray","tls":"tls","sni":"hk.example.com","alpn":"h2,http/1.1","fp":"chrome"})";
// Shared by both alphabets, which must give the same node. The node's security comes from "scy",
// not from "tls", and the alter id stays text. The extra part repeats the link's own keys with
// their values unchanged, apart from the trimmed host.
const char *kVmessWsNode =
    R"({"name":"香港 01 ✓?>","server":"hk.example.com","port":443,"protocol":"vmess","credential":"b831381d-6324-4d53-ad4f-8cda48b30811","alterId":"0","network":"ws","security":"auto",
        "extra":{"v":"2","ps":"香港 01 ✓?>","add":"hk.example.com","port":"443","id":"b831381d-6324-4d53-ad4f-8cda48b30811","aid":"0","scy":"auto","net":"ws","type":"none","host":"cdn.example.com","path":"/ray","tls":"tls","sni":"hk.example.com","alpn":"h2,http/1.1","fp":"chrome"}})";

// Rules the rows fix together: a missing port gives 0 for vless and hysteria2, 51820 for wireguard
// and 443 for tuic, anytls and corvid. A peer parameter wins over sni. TRUE, yes and 1 read as
// true, off, no and 0 as false, and an unknown word such as maybe drops the field. An unreadable
// number falls back: mtu=abc gives 1420, and reserved=1, x,3 gives [1,0,3]. Percent escapes are
// decoded but '+' is no space, so p%40ss+word becomes p@ss+word. Cover routes are kept as a list
// and dropped as an object.
const LinkCase kLinkCases[] = {
    {"vmess, standard alphabet", test::vmessLink(kVmessWs), kVmessWsNode},
    {"vmess, URL-safe alphabet without padding", test::vmessLink(kVmessWs, true), kVmessWsNode},
    {"vmess, numeric port and alter id, grpc path as service name",
     test::vmessLink(R"({"ps":"grpc","add":"1.2.3.4","port":443,"id":"u","aid":2,"net":"grpc","path":"svc","multiMode":"true"})"),
     R"({"name":"grpc","server":"1.2.3.4","port":443,"protocol":"vmess","credential":"u","alterId":"2","network":"grpc","security":"auto",
         "extra":{"ps":"grpc","add":"1.2.3.4","port":443,"id":"u","aid":2,"net":"grpc","path":"svc","multiMode":true,"serviceName":"svc"}})"},
    {"vmess, port that is not a number, defaults",
     test::vmessLink(R"({"add":"x.example.org","port":"abc"})"),
     R"({"name":"Unknown","server":"x.example.org","port":0,"protocol":"vmess","credential":null,"alterId":null,"network":"tcp","security":"auto",
         "extra":{"add":"x.example.org","port":"abc"}})"},
    {"vless, Reality over IPv6 with socket options and handshake race",
     "vless://b831381d-6324-4d53-ad4f-8cda48b30811@[2001:db8::1]:8443?encryption=none&flow=xtls-rprx-vision&security=reality"
     "&sni=www.example.com&fp=chrome&pbk=PUBKEY&sid=0123&spx=%2F&type=tcp&headerType=none&insecure=TRUE&hr=300"
     "&tcpFastOpen=yes&mark=255#%E9%A6%99%E6%B8%AF%20R",
     R"({"name":"香港 R","server":"2001:db8::1","port":8443,"protocol":"vless","credential":"b831381d-6324-4d53-ad4f-8cda48b30811","alterId":null,"network":"tcp","security":null,
         "extra":{"uuid":"b831381d-6324-4d53-ad4f-8cda48b30811","server":"2001:db8::1","port":8443,"encryption":"none","flow":"xtls-rprx-vision","security":"reality",
                  "sni":"www.example.com","fp":"chrome","pbk":"PUBKEY","sid":"0123","spx":"/","allowInsecure":true,"headerType":"none","handshakeRace":300,
                  "sockopt":{"mark":255,"tcpFastOpen":true}}})"},
    {"vless without port; insecure=maybe and an empty service name are left out",
     "vless://id@example.com?type=ws&path=%2Fws&host=cdn.example.com&security=tls&alpn=h2&serviceName=&insecure=maybe",
     R"({"name":"vless","server":"example.com","port":0,"protocol":"vless","credential":"id","alterId":null,"network":"ws","security":null,
         "extra":{"uuid":"id","server":"example.com","port":0,"security":"tls","host":"cdn.example.com","path":"/ws","alpn":"h2"}})"},
    {"trojan, password with %40 and a literal +, server name from peer",
     "trojan://p%40ss+word@trojan.example.com:443?peer=sni.example.com&allowinsecure=1&type=grpc&serviceName=gun&multiMode=off#Trojan%201",
     R"({"name":"Trojan 1","server":"trojan.example.com","port":443,"protocol":"trojan","credential":"p@ss+word","alterId":null,"network":"grpc","security":null,
         "extra":{"password":"p@ss+word","server":"trojan.example.com","port":443,"sni":"sni.example.com","allowInsecure":true,"serviceName":"gun","multiMode":false}})"},
    {"trojan, malformed escape keeps the password as written",
     "trojan://100%zz@trojan.example.com:443?sni=",
     R"({"name":"trojan","server":"trojan.example.com","port":443,"protocol":"trojan","credential":"100%zz","alterId":null,"network":"tcp","security":null,
         "extra":{"password":"100%zz","server":"trojan.example.com","port":443,"sni":""}})"},
    {"shadowsocks SIP002, base64 user info",
     "ss://YWVzLTI1Ni1nY206cGE6c3M@1.2.3.4:8388#SS%20A",
     R"({"name":"SS A","server":"1.2.3.4","port":8388,"protocol":"shadowsocks","credential":"pa:ss","alterId":null,"network":null,"security":"aes-256-gcm",
         "extra":{"password":"pa:ss","method":"aes-256-gcm"}})"},
    {"shadowsocks SIP002, plain user info gives the same node",
     "ss://aes-256-gcm:pa:ss@1.2.3.4:8388/?plugin=x#SS%20A",
     R"({"name":"SS A","server":"1.2.3.4","port":8388,"protocol":"shadowsocks","credential":"pa:ss","alterId":null,"network":null,"security":"aes-256-gcm",
         "extra":{"password":"pa:ss","method":"aes-256-gcm"}})"},
    {"shadowsocks 2022 key, percent-encoded",
     "ss://2022-blake3-aes-128-gcm:YctPZ6U7xPPcU%2Bgp3u%2Bwdg%3D%3D@ss.example.com:443",
     R"({"name":"shadowsocks","server":"ss.example.com","port":443,"protocol":"shadowsocks","credential":"YctPZ6U7xPPcU+gp3u+wdg==","alterId":null,"network":null,"security":"2022-blake3-aes-128-gcm",
         "extra":{"password":"YcpLP9M0qLXpJ+pl9x+tlz==","method":"2022-blake3-aes-128-gcm"}})"},
    {"shadowsocks legacy form, name after #",
     "ss://Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTpwYTpzc0A1LjYuNy44OjgzODk=#Legacy%20B",
     R"({"name":"Legacy B","server":"5.6.7.8","port":8389,"protocol":"shadowsocks","credential":"pa:ss","alterId":null,"network":null,"security":"chacha20-ietf-poly1305",
         "extra":{"password":"pa:ss","method":"chacha20-ietf-poly1305"}})"},
    {"hysteria2 short scheme without port",
     "hy2://secret@hy.example.com/?peer=p.example.com&sni=ignored&insecure=1&obfs=salamander&obfs-password=ob#HY",
     R"({"name":"HY","server":"hy.example.com","port":0,"protocol":"hysteria2","credential":"secret","alterId":null,"network":"udp","security":null,
         "extra":{"password":"secret","auth":"secret","server":"hy.example.com","port":0,"sni":"p.example.com","allowInsecure":true,"obfs":"salamander","obfs-password":"ob"}})"},
    {"hysteria2 long scheme",
     "hysteria2://pw@h.example.com:8443",
     R"({"name":"hysteria2","server":"h.example.com","port":8443,"protocol":"hysteria2","credential":"pw","alterId":null,"network":"udp","security":null,
         "extra":{"password":"pw","auth":"pw","server":"h.example.com","port":8443}})"},
    {"wireguard without port, key with %2F, reserved with a bad piece",
     "wg://cPbM%2Fkey%3D@wg.example.com?publicKey=PUB%3D&address=10.7.0.2%2F32&mtu=abc&reserved=1,%20x,3&keepAlive=25&allowed_ips=0.0.0.0%2F0#WG",
     R"({"name":"WG","server":"wg.example.com","port":51820,"protocol":"wireguard","credential":"cPbM/key=","alterId":null,"network":null,"security":null,
         "extra":{"privateKey":"cPbM/key=","secretKey":"cPbM/key=","publicKey":"PUB=","endpoint":"wg.example.com:51820","address":"10.7.0.2/32","mtu":1420,
                  "reserved":[1,0,3],"allowedIPs":"0.0.0.0/0","keepAlive":25}})"},
    {"wireguard on IPv6, defaults",
     "wireguard://key@[2001:db8::2]:51821?mtu=1280",
     R"({"name":"wireguard","server":"2001:db8::2","port":51821,"protocol":"wireguard","credential":"key","alterId":null,"network":null,"security":null,
         "extra":{"privateKey":"key","secretKey":"key","publicKey":null,"endpoint":"[2001:db8::2]:51821","address":"10.0.0.1/32","mtu":1280}})"},
    {"tuic without password or port",
     "tuic://uuid-only@tuic.example.com?alpn=h3,spdy&congestion_control=bbr#T",
     R"({"name":"T","server":"tuic.example.com","port":443,"protocol":"tuic","credential":"uuid-only","alterId":null,"network":null,"security":null,
         "extra":{"uuid":"uuid-only","password":"","server":"tuic.example.com","port":443,"congestion_control":"bbr","alpn":"h3,spdy","sni":"tuic.example.com","udp_relay_mode":"native"}})"},
    {"tuic with a password holding ':'",
     "tuic://u:p1:p2@t.example.com:10443?cc=reno&peer=pp.example.com&udp=quic&insecure=yes&disable_sni=0",
     R"({"name":"tuic","server":"t.example.com","port":10443,"protocol":"tuic","credential":"u","alterId":null,"network":null,"security":null,
         "extra":{"uuid":"u","password":"p1:p2","server":"t.example.com","port":10443,"congestion_control":"reno","alpn":"h3","sni":"pp.example.com","udp_relay_mode":"quic",
                  "allowInsecure":true,"disable_sni":false}})"},
    {"anytls without port",
     "anytls://pw@a.example.com?fingerprint=firefox&alpn=h2&sid=&hr=5#A",
     R"({"name":"A","server":"a.example.com","port":443,"protocol":"anytls","credential":"pw","alterId":null,"network":"tcp","security":null,
         "extra":{"password":"pw","server":"a.example.com","port":443,"security":"tls","sni":"a.example.com","alpn":"h2","fp":"firefox","sid":"","handshakeRace":5}})"},
    {"corvid defaults, template id from the persona pack, dropped cover routes",
     "corvid://secret@c.example.com?peer=p.example.com&insecure=1&coverRoutes=%7B%22a%22%3A1%7D&generatedRuntimePaths=%2Fa,%20%2Fb"
     "&personaPack=%7B%22template%22%3A%7B%22template_id%22%3A%22tpl-9%22%7D%7D&tcpFastOpen=true&mark=7",
     R"({"name":"corvid","server":"c.example.com","port":443,"protocol":"corvid","credential":"secret","alterId":null,"network":"tcp","security":null,
         "extra":{"password":"secret","server":"c.example.com","port":443,"security":"tls","sni":"p.example.com","allowInsecure":true,"templateId":"tpl-9",
                  "generatedRuntimePaths":["/a","/b"],"personaPack":{"template":{"template_id":"tpl-9"}},"sockopt":{"mark":7,"tcpFastOpen":true}}})"},
    {"corvid with Reality, JSON lists and the other parameters",
     "corvid://pw@c2.example.com:8443?security=reality&sni=s.example.com&fp=chrome&pbk=K&sid=ab&coverRoutes=%5B%22%2Fx%22%5D"
     "&generatedRuntimePaths=%5B%22%20%2Fp%20%22%2C%22%22%5D&tid=T1&ticket=tk&cn-reachable=no&domainType=cdn&site-profile=news&type=ws#C2",
     R"({"name":"C2","server":"c2.example.com","port":8443,"protocol":"corvid","credential":"pw","alterId":null,"network":"ws","security":null,
         "extra":{"password":"pw","server":"c2.example.com","port":8443,"security":"reality","sni":"s.example.com","fp":"chrome","pbk":"K","sid":"ab",
                  "templateId":"T1","ticket":"tk","cnReachable":false,"domainType":"cdn","siteProfile":"news","coverRoutes":["/x"],"generatedRuntimePaths":["/p"]}})"},
};

// Adds no state of its own; it gives the suite its name and ties it to the row type that GetParam
// returns.
class ShareLinkTable : public ::testing::TestWithParam<LinkCase> {};

} // namespace

TEST_P(ShareLinkTable, GivesEveryFieldOfTheNode)
{
    const LinkCase &c = GetParam();
    const engine::NodeList nodes = parseShareLinks(c.link);
    // Has to stop the test, since front() on an empty list below would be undefined behaviour.
    ASSERT_EQ(nodes.size(), 1) << c.link.toStdString();
    EXPECT_EQ(nodeFields(nodes.front()), json(c.expected)) << nodeFields(nodes.front()).dump();
}

INSTANTIATE_TEST_SUITE_P(EveryScheme, ShareLinkTable, ::testing::ValuesIn(kLinkCases));

TEST(ShareLinks, MalformedLinksGiveNoNode)
{
    // Each of these gives an empty list and no exception. Ports end at 65535, so 70000 is refused
    // rather than cut down to 16 bits. An IPv6 host needs its brackets, because without them the
    // last colon could belong to the address as well as to the port. A scheme that has no parser,
    // such as socks5, counts as malformed too.
    const QString links[] = {
        "vless://id@host.example.com:abc",   // port that is not a number
        "vless://id@host.example.com:70000", // port out of range
        "trojan://pw@[::1:443",              // unclosed IPv6 bracket
        "vless://id@2001:db8::1:443",        // IPv6 without brackets
        "VMESS://eyJhZGQiOiJ4In0=",          // dispatch is case-sensitive
        "vmess://not*base64",
        "ss://bm9jb2xvbg@h.example.com:1",   // decodes to a text without ':'
        "ss://bm9jb2xvbg==",                 // legacy form without '@'
        "socks5://user@h.example.com:1080",
    };
    for (const QString &link : links)
        EXPECT_TRUE(parseShareLinks(link).isEmpty()) << link.toStdString();
}

TEST(ShareLinks, EachParserAnswersOnlyItsOwnScheme)
{
    // One valid link is handed to several parsers, so a refusal can come only from the scheme. The
    // last check shows that the link itself is good; without it a typo here would let the refusals
    // pass for the wrong reason.
    const QString trojan = "trojan://pw@h.example.com:443";
    EXPECT_FALSE(engine::parseVlessLink(trojan));
    EXPECT_FALSE(engine::parseShadowsocksLink(trojan));
    EXPECT_FALSE(engine::parseHysteria2Link(trojan));
    EXPECT_FALSE(engine::parseWireguardLink(trojan));
    EXPECT_FALSE(engine::parseTuicLink(trojan));
    EXPECT_FALSE(engine::parseAnytlsLink(trojan));
    EXPECT_TRUE(engine::parseTrojanLink(trojan));
}

TEST(ShareLinks, VmessFailuresCarryTheirReason)
{
    // Turns the outcome into text, so a parse that unexpectedly succeeds shows up as "no error" in
    // the comparison. Only ShareLinkError is caught; an exception of another type would fail the
    // test.
    const auto messageOf = [](const QString &line) -> std::string {
        try {
            engine::parseVmessLink(line);
        } catch (const engine::ShareLinkError &error) {
            return error.what();
        }
        return "no error";
    };
    // Each step has its own message, and the four lines stop at different ones: the scheme prefix,
    // the base64 text, the JSON syntax and the JSON shape. "[1,2]" is valid JSON but no object, so
    // it fails on format, while "{oops" fails earlier as text. The asterisks belong to no base64
    // alphabet.
    EXPECT_EQ(messageOf("vless://x@y"), "Failed to parse link: Invalid link format");
    EXPECT_EQ(messageOf(test::vmessLink("[1,2]")), "Failed to parse link: Invalid JSON format");
    EXPECT_EQ(messageOf("vmess://***"), "Failed to parse link: Invalid base64 data");
    EXPECT_EQ(messageOf(test::vmessLink("{oops")), "Failed to parse link: Invalid JSON text");
}

TEST(ShareLinks, ListsOfLinks)
{
    const QString good1 = "trojan://a@one.example.com:443#One";
    const QString good2 = "hy2://b@two.example.com:443#Two";
    // Keeps order and repeats, so a comparison of names also shows that nodes were neither sorted
    // nor merged.
    const auto names = [](const engine::NodeList &nodes) {
        QStringList out;
        for (const auto &node : nodes)
            out << node.name;
        return out;
    };

    EXPECT_TRUE(parseShareLinks("").isEmpty());
    // Blank input gives an empty list, just as empty input does; it is not treated as a malformed
    // link.
    EXPECT_TRUE(parseShareLinks("   \n  ").isEmpty());
    // One bad line among good ones costs only that line; CRLF, blank lines and
    // duplicates are handled as they come.
    EXPECT_EQ(names(parseShareLinks(good1 + "\r\nvless://id@bad:port\r\n\r\n" + good2 + "\r" + good1)),
              QStringList({"One", "Two", "One"}));

    // Base64 of the list, wrapped and without padding.
    QString encoded = QString::fromLatin1((good1 + "\n" + good2).toUtf8().toBase64());
    // Base64 pads with at most two '=' signs, and the parser has to work out the length without
    // them.
    while (encoded.endsWith('='))
        encoded.chop(1);
    // The line break and the tab go inside the encoded text, so trimming the ends would not be
    // enough to decode it. The later position is filled first, which leaves position 10 where it
    // was counted.
    encoded.insert(20, "\r\n ");
    encoded.insert(10, "\t");
    EXPECT_EQ(names(parseShareLinks("  " + encoded + "\n")), QStringList({"One", "Two"}));

    // Base64 whose text has neither "://" nor a line feed is read as it stands.
    EXPECT_TRUE(parseShareLinks(QString::fromLatin1(QByteArray("just words").toBase64())).isEmpty());
    // A byte-order mark before the first link does not hide it.
    EXPECT_EQ(names(parseShareLinks(QChar(0xfeff) + good1)), QStringList({"One"}));
}

TEST(ShareLinks, IsShareLinkTextIgnoresLetterCaseButNotSpaces)
{
    EXPECT_TRUE(engine::isShareLinkText("VMESS://abc"));
    EXPECT_TRUE(engine::isShareLinkText("Corvid://abc"));
    EXPECT_TRUE(engine::isShareLinkText("wg://k@h"));
    // Nothing is trimmed here, so one leading space is enough to refuse the text, and callers with
    // padded input have to trim it first.
    EXPECT_FALSE(engine::isShareLinkText(" ss://abc"));
    // An ordinary web address is no share link, which keeps a subscription URL apart from a link
    // that describes a node.
    EXPECT_FALSE(engine::isShareLinkText("https://sub.example.com/x"));
}

TEST(ProxyNode, JsonFormRoundTripsAndShowsItsText)
{
    // The link has to be a valid one, because front() is taken without checking that the list
    // holds a node.
    engine::ProxyNode node = parseShareLinks("trojan://pw@h.example.com:443?sni=s#N").front();
    // The link carries no latency, so a value is set by hand to check that this field survives the
    // round trip as well, negative sign included.
    node.latencyMs = -1;
    EXPECT_EQ(engine::ProxyNode::fromJson(node.toJson()), node);
    EXPECT_EQ(node.displayText(), "N (h.example.com:443)");
    // Name, server and protocol alone do not make a node; the result is empty rather than a node
    // with the gaps filled in.
    EXPECT_FALSE(engine::ProxyNode::fromJson(json(R"({"name":"n","server":"s","protocol":"p"})")));
}
