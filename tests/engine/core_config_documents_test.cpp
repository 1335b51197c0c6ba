// Every protocol compiles to the exact document the core reads: each case is
// compared byte for byte with a checked-in compact document.
#include "engine/clash_subscription.h"
#include "engine/proxy_config.h"
#include "engine/share_links.h"
#include "support/test_env.h"

#include <QFile>

#include <gtest/gtest.h>

#include <iostream>

using namespace solvane;

namespace {

// The parser has to find exactly one node in the body, so each body describes a single proxy. A
// new row also needs a document of the given name among the fixtures.
struct DocumentCase {
    const char *document; // file name below tests/fixtures/core_config
    QString body;         // a share link or a Clash document with one proxy
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe the parameter, so a
// failing case shows its document name instead of a dump of bytes. For that lookup it has to stay
// in the namespace of DocumentCase.
void PrintTo(const DocumentCase &c, std::ostream *out) { *out << c.document; }

// Turns one flow-style mapping into the only item of a block list: "{name: SK}" becomes a
// "proxies:" line followed by "  - {name: SK}".
QString clash(const char *proxy) { return QStringLiteral("proxies:\n  - ") + QString::fromUtf8(proxy) + "\n"; }

// The rows mix share links and Clash proxies, so both ways into the parser are covered. The VMess
// link is encoded from readable JSON at start-up, which lets its fields be edited without encoding
// by hand. Link values keep their percent escapes, as in p%40ss for p@ss, and IPv6 hosts stand in
// brackets.
const DocumentCase kDocumentCases[] = {
    {"vmess_ws_tls.json",
     QStringLiteral("vmess://") + QString::fromLatin1(QByteArray(
         R"({"ps":"VM","add":"vm.example.com","port":"443","id":"b831381d-6324-4d53-ad4f-8cda48b30811","aid":"2","scy":"aes-128-gcm","net":"ws","host":"cdn.example.com","path":"/ray","tls":"tls","sni":"vm.example.com","alpn":"h2,http/1.1","fp":"chrome"})")
                                                              .toBase64())},
    {"vmess_grpc_plain.json",
     clash("{name: VG, type: vmess, server: g.example.com, port: 443, uuid: u2, grpc-opts: {grpc-service-name: svc, multiMode: true}, tcp-fast-open: true}")},
    {"vless_reality.json",
     "vless://b831381d-6324-4d53-ad4f-8cda48b30811@[2001:db8::1]:8443?encryption=none&flow=xtls-rprx-vision&security=reality"
     "&sni=www.example.com&fp=chrome&pbk=PUBKEY&sid=0123&spx=%2F&type=tcp&insecure=1&alpn=h2,%20http/1.1&hr=300&tcpFastOpen=yes&mark=255#R"},
    {"vless_tcp_http_tls.json",
     "vless://id@v.example.com:443?security=tls&type=tcp&headerType=http&host=a.example.com,b.example.com&path=/p1,/p2&sni=v.example.com&tcpKeepAliveInterval=15#H"},
    {"vless_xhttp.json",
     clash("{name: VX, type: vless, server: x.example.com, port: 443, uuid: u4, tls: true, servername: x.example.com, xhttp-opts: {path: /x, host: h.example.com, mode: auto, headers: {X-A: \"1\"}}}")},
    {"trojan_ws_host_sni.json",
     "trojan://p%40ss@t.example.com:443?type=ws&host=cdn.example.com,alt.example.com&path=/ws&allowInsecure=1&alpn=h2#T"},
    {"trojan_reality_h2.json",
     clash("{name: TR, type: trojan, server: tr.example.com, port: 443, password: pw, network: h2, h2-opts: {host: [\"a.example.com\", \"\", \"b.example.com\"], path: /h2}, reality-opts: {public-key: PK, short-id: ab}, client-fingerprint: chrome, alpn: [h2]}")},
    {"shadowsocks.json", "ss://YWVzLTI1Ni1nY206cGE6c3M@1.2.3.4:8388#SS"},
    {"hysteria2.json",
     clash("{name: H, type: hysteria2, server: h.example.com, port: 443, password: pw, up: \"30 Mbps\", down: \"200 Mbps\", sni: h.example.com, skip-cert-verify: true}")},
    {"wireguard_ipv6.json",
     "wg://cPbM%2Fkey%3D@[2001:db8::2]:51821?publicKey=PUB%3D&address=10.7.0.2%2F32&mtu=1280&reserved=1,2,3&keepAlive=25&allowedIPs=0.0.0.0/0,::/0#WG"},
    {"tuic.json", "tuic://u:p1:p2@t.example.com:10443?cc=bbr&insecure=1&hr=7#TU"},
    {"anytls_tls.json", "anytls://pw@a.example.com?fingerprint=firefox&alpn=h2,http/1.1&insecure=true#A"},
    {"anytls_reality.json", "anytls://pw@a.example.com:8443?security=reality&sni=r.example.com&pbk=K&sid=01#AR"},
    {"corvid_link.json",
     "corvid://secret@c.example.com?peer=p.example.com&fp=chrome&alpn=h2&insecure=1&ticket=tk&domainType=cdn&coverRoutes=%5B%22%2Fx%22%5D"
     "&personaPack=%7B%22template%22%3A%7B%22template_id%22%3A%22tpl-9%22%7D%7D&tcpFastOpen=true&mark=7&tcpKeepAliveInterval=20&interface=eth0#C"},
    {"corvid_clash_reality.json",
     clash("{name: CV, type: corvid, server: c.example.com, port: 443, password: pw, reality-opts: {public-key: RPK, short-id: 0123}, pbk: OWN, template-id: T7, "
           "corvid: {persona: reader, race: {delay: 50}}, sockopt: {tcp_no_delay: false, fragment: {packets: tlshello, length: 10-20}}}")},
    {"unsupported_protocol.json", clash("{name: SK, type: socks5, server: k.example.com, port: 1080}")},
};

class CoreConfigDocuments : public ::testing::TestWithParam<DocumentCase> {};

// Trimming drops the line end a checked-in file usually has, because the compiled text is compared
// untrimmed. A file that cannot be opened gives an empty array, so it shows up as a mismatch
// against an empty document.
QByteArray readDocument(const QString &name)
{
    QFile file(test::fixturePath("core_config/" + name));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

} // namespace

TEST_P(CoreConfigDocuments, MatchTheCheckedInDocument)
{
    const DocumentCase &c = GetParam();
    const engine::NodeList nodes = engine::parseSubscriptionContent(c.body);
    // This has to stop the test, since front() on an empty list below would be undefined.
    ASSERT_EQ(nodes.size(), 1);
    // Mode, ports and the address list in the next call are the same for every row, so changing
    // one of them can alter all the checked-in documents.
    const engine::CoreSettings core{engine::RouteMode::global, 21080, 21081};
    const QByteArray compiled = engine::buildCoreConfig(core, nodes.front(), std::nullopt, {"9.9.9.9"}).toUtf8();
    const QByteArray expected = readDocument(c.document);
    // The whole compiled text is printed on a mismatch, so it can be set beside the fixture.
    EXPECT_EQ(compiled, expected) << "compiled:\n" << compiled.toStdString();
}

// Cases are named by their index in the table, so a row inserted in the middle renumbers those
// after it.
INSTANTIATE_TEST_SUITE_P(EveryProtocol, CoreConfigDocuments, ::testing::ValuesIn(kDocumentCases));
