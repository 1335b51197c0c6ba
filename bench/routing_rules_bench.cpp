// The provider's routing lists at their largest: 50,000 entries read from the
// panel's answer, and compiled into the core's configuration at a connect. Both
// run on the UI thread.
#include "engine/proxy_config.h"
#include "engine/routing_rules.h"
#include "util/logger.h"

#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

#include "bench_run.h"

using namespace solvane;

namespace {

const int kRuleEntries = bench::fullOrSmoke(50'000, 500);

// Domains with and without a prefix, addresses and ranges, and one entry in
// ten a repeat of an earlier one, as merged provider lists carry them.
QString entryFor(int i)
{
    if (i % 10 == 9)
        return entryFor(i / 2);
    switch (i % 4) {
    case 0:
        return QStringLiteral("domain:site%1.example.com").arg(i);
    case 1:
        return QStringLiteral("full:www.host%1.example.net").arg(i);
    case 2:
        return QStringLiteral("10.%1.%2.0/24").arg((i >> 8) & 0xff).arg(i & 0xff);
    default:
        return QStringLiteral("plain%1.example.org").arg(i);
    }
}

// The panel's answer: the entries spread over the four lists.
util::Json panelAnswer()
{
    const char *const keys[] = {"direct_domains", "direct_ips", "block_domains", "proxy_domains"};
    util::Json data = {{"version", "bench"}};
    for (const char *key : keys)
        data[key] = util::Json::array();
    for (int i = 0; i < kRuleEntries; ++i)
        data[keys[(i / 7) % 4]].push_back(entryFor(i).toStdString());
    return data;
}

engine::ProxyNode trojanNode()
{
    engine::ProxyNode node;
    node.name = QStringLiteral("T");
    node.server = QStringLiteral("t.example.com");
    node.port = 443;
    node.protocol = QStringLiteral("trojan");
    node.credential = QStringLiteral("pw");
    return node;
}

// The panel's answer read into a rule set, one of each entry per list.
void BM_ParseRuleLists50000(benchmark::State &state)
{
    const util::Json data = panelAnswer();
    for (auto _ : state) {
        const engine::RoutingRuleSet rules = engine::RoutingRules::rulesFromApi(data, QStringLiteral("A"), 0);
        benchmark::DoNotOptimize(rules);
    }
}
BENCHMARK(BM_ParseRuleLists50000)->Unit(benchmark::kMillisecond);

// The lists as given, repeats included, so the compiler's own de-duplication
// has work to do.
void BM_CompileConfig50000Rules(benchmark::State &state)
{
    util::Logger::setSink([](const QString &) {});
    engine::RoutingRuleSet rules;
    rules.version = QStringLiteral("bench");
    rules.airportId = QStringLiteral("A");
    QStringList *const lists[] = {&rules.directDomains, &rules.directIps, &rules.blockDomains, &rules.proxyDomains};
    for (int i = 0; i < kRuleEntries; ++i)
        lists[(i / 7) % 4]->append(entryFor(i));
    const engine::ProxyNode node = trojanNode();
    const QStringList dns = {QStringLiteral("1.1.1.1")};
    for (auto _ : state) {
        const QString document = engine::buildCoreConfig({engine::RouteMode::rule, 21080, 21081}, node, rules, dns);
        benchmark::DoNotOptimize(document);
    }
    util::Logger::setSink({});
}
BENCHMARK(BM_CompileConfig50000Rules)->Unit(benchmark::kMillisecond);

} // namespace

SOLVANE_BENCHMARK_MAIN()
