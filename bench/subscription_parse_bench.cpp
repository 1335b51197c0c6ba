// Parsing speed of the two big subscription bodies: a base64 list of share links
// and a Clash document.
#include "engine/clash_subscription.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

#include "bench_run.h"

using namespace solvane;

namespace {

// The second figure is for a smoke run. Both are also the node counts the benchmarks expect, so
// each generated entry has to parse into exactly one node.
const int kLinks = bench::fullOrSmoke(10'000, 100);
const int kProxies = bench::fullOrSmoke(5000, 100);

QString vmessLink(int i)
{
    // The first arg() fills both %1 places, the second the end of the id, padded to four digits: i
    // = 7 gives 0007. The remainder keeps it at four digits for larger counts, so the id keeps its
    // length.
    const QByteArray object = QStringLiteral(
        R"({"v":"2","ps":"VM %1","add":"vm%1.example.com","port":"443","id":"b831381d-6324-4d53-ad4f-8cda48b3%2","aid":"0","scy":"auto","net":"ws","type":"none","host":"cdn.example.com","path":"/ray","tls":"tls","sni":"vm.example.com"})")
        .arg(i).arg(i % 10000, 4, 10, QLatin1Char('0')).toUtf8();
    return QStringLiteral("vmess://") + QString::fromLatin1(object.toBase64());
}

// Cycles through five link kinds, so 10,000 links hold 2,000 of each; the index in host and name
// tells them apart.
QString linkFor(int i)
{
    switch (i % 5) {
    case 0:
        return vmessLink(i);
    case 1:
        return QStringLiteral("vless://b831381d-6324-4d53-ad4f-8cda48b30811@vl%1.example.com:443?encryption=none&flow=xtls-rprx-vision"
                              "&security=reality&sni=www.example.com&fp=chrome&pbk=SbVKOEMjK0sIlbwg4akyBg5mL5KZwwB-ed4eEE7YnRc&sid=0123&type=tcp#VL%20%1")
            .arg(i);
    case 2:
        // arg() replaces only the lowest place marker, here %1. Escapes such as %2F and %20 look
        // like markers too and survive because there is just one arg() call; a second would damage
        // them.
        return QStringLiteral("trojan://p%40ssword@tr%1.example.com:443?sni=tr.example.com&type=ws&path=%2Fws&host=cdn.example.com#%E9%A6%99%E6%B8%AF%20%1").arg(i);
    case 3:
        return QStringLiteral("ss://YWVzLTI1Ni1nY206cGFzc3dvcmQ@ss%1.example.com:8388#SS%20%1").arg(i);
    default:
        return QStringLiteral("hy2://secret@hy%1.example.com:443?sni=hy.example.com&insecure=1&obfs=salamander&obfs-password=ob#HY%20%1").arg(i);
    }
}

// The whole list is encoded once more, so the vmess links in it are base64 within base64.
QString base64List(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << linkFor(i);
    return QString::fromLatin1(lines.join('\n').toUtf8().toBase64());
}

// Four proxy kinds in turn, 1,250 of each in a full run. The count must be at least 2, as the
// group at the end names "VM 0" and "VL 1".
QString clashDocument(int count)
{
    QString document = QStringLiteral("port: 7890\nsocks-port: 7891\nmode: rule\nproxies:\n");
    for (int i = 0; i < count; ++i) {
        switch (i % 4) {
        case 0:
            document += QStringLiteral("  - {name: \"VM %1\", type: vmess, server: vm%1.example.com, port: 443, uuid: b831381d-6324-4d53-ad4f-8cda48b30811, "
                                       "alterId: 0, cipher: auto, tls: true, network: ws, ws-opts: {path: /ray, headers: {Host: cdn.example.com}}}\n").arg(i);
            break;
        // The one kind written in YAML block style over several lines; the others are one-line
        // flow mappings, so the parser meets both.
        case 1:
            document += QStringLiteral("  - name: \"VL %1\"\n    type: vless\n    server: vl%1.example.com\n    port: 443\n"
                                       "    uuid: b831381d-6324-4d53-ad4f-8cda48b30811\n    flow: xtls-rprx-vision\n    tls: true\n"
                                       "    servername: www.example.com\n    client-fingerprint: chrome\n"
                                       "    reality-opts: {public-key: SbVKOEMjK0sIlbwg4akyBg5mL5KZwwB-ed4eEE7YnRc, short-id: 0123}\n").arg(i);
            break;
        case 2:
            document += QStringLiteral("  - {name: \"TR %1\", type: trojan, server: tr%1.example.com, port: 443, password: secret, sni: tr.example.com, "
                                       "skip-cert-verify: false, udp: true}\n").arg(i);
            break;
        default:
            document += QStringLiteral("  - {name: \"SS %1\", type: ss, server: ss%1.example.com, port: 8388, cipher: aes-256-gcm, password: secret, udp: true}\n").arg(i);
        }
    }
    // The group and the rules belong to a usual document but must add no node, or the count check
    // fails.
    document += QStringLiteral("proxy-groups:\n  - {name: Proxy, type: select, proxies: [\"VM 0\", \"VL 1\"]}\n"
                               "rules:\n  - DOMAIN-SUFFIX,example.cn,DIRECT\n  - MATCH,Proxy\n");
    return document;
}

// The name gives the full size; a smoke run parses 100 links under the same name.
void BM_Base64LinkList10000(benchmark::State &state)
{
    // Built outside the loop, so only the parsing and the release of the node list are timed.
    const QString body = base64List(kLinks);
    for (auto _ : state) {
        const engine::NodeList nodes = engine::parseSubscriptionContent(body);
        if (nodes.size() != kLinks)
            state.SkipWithError("unexpected node count");
        // Keeps the compiler from dropping a result that nothing else uses.
        benchmark::DoNotOptimize(nodes);
    }
}
BENCHMARK(BM_Base64LinkList10000)->Unit(benchmark::kMillisecond);

// Works like the link list benchmark, on the plain text of the document without base64 around it.
void BM_ClashDocument5000(benchmark::State &state)
{
    const QString body = clashDocument(kProxies);
    for (auto _ : state) {
        const engine::NodeList nodes = engine::parseSubscriptionContent(body);
        if (nodes.size() != kProxies)
            state.SkipWithError("unexpected node count");
        benchmark::DoNotOptimize(nodes);
    }
}
BENCHMARK(BM_ClashDocument5000)->Unit(benchmark::kMillisecond);

} // namespace

SOLVANE_BENCHMARK_MAIN()
