// The longest pause of the UI thread's event loop while a user-added
// subscription of 10,000 nodes is downloaded from a loopback server, parsed
// and kept. A 1 ms timer runs on the event loop during every refresh; the
// longest gap between two of its ticks is the stall the window would show
// (goal: under 50 ms). For comparison, the stall of the same parse done on the
// UI thread.

#include "engine/subscription_node_service.h"
#include "engine/user_subscription_service.h"
#include "platform/paths.h"
#include "platform/preferences_store.h"
#include "util/logger.h"

#include "support/subscription_bodies.h"
#include "support/subscription_server.h"

#include "bench_run.h"
#include "stall_meter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace solvane;
using bench::StallMeter;

namespace {

const int kNodes = bench::fullOrSmoke(10'000, 100);

QCoro::Task<> refreshOnce(engine::UserSubscription record, bool *done, qsizetype *nodeCount)
{
    const engine::SubscriptionRefresh refresh =
        co_await engine::UserSubscriptionService::instance().refreshUserSubscription(std::move(record));
    *nodeCount = refresh.nodes.size();
    *done = true;
}

void BM_RefreshStall10000Nodes(benchmark::State &state)
{
    test::SubscriptionServer server;
    server.setReply(QStringLiteral("/large"), {200, test::base64LinkList(kNodes).toUtf8()});
    engine::UserSubscription record;
    record.id = QStringLiteral("1");
    record.url = server.url(QStringLiteral("/large"));
    record.name = QStringLiteral("Large");
    record.addedAt = QDateTime::currentDateTime();
    engine::UserSubscriptionService::instance().storeUserSubscription(record);

    StallMeter meter;
    double longest = 0;
    for (auto _ : state) {
        bool done = false;
        qsizetype nodeCount = 0;
        meter.start();
        auto refresh = refreshOnce(record, &done, &nodeCount);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        longest = std::max(longest, meter.stop());
        if (nodeCount != kNodes)
            state.SkipWithError("the refresh did not give every node");
    }
    state.counters["max_stall_ms"] = longest;
}
BENCHMARK(BM_RefreshStall10000Nodes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::fullOrSmoke<benchmark::IterationCount>(10, 1));

void BM_UiThreadParseStall10000Nodes(benchmark::State &state)
{
    const QString body = test::base64LinkList(kNodes);
    double longest = 0;
    for (auto _ : state) {
        QElapsedTimer held;
        held.start();
        benchmark::DoNotOptimize(engine::SubscriptionNodeService::parseSubscriptionContent(body));
        longest = std::max(longest, double(held.nsecsElapsed()) / 1e6);
    }
    state.counters["max_stall_ms"] = longest;
}
BENCHMARK(BM_UiThreadParseStall10000Nodes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::fullOrSmoke<benchmark::IterationCount>(10, 1));

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    platform::Paths::overrideRoot(root.path());
    platform::PreferencesStore::setInstance(std::make_unique<platform::MemoryPreferencesStore>());
    util::Logger::setSink([](const QString &) {});

    return bench::runBenchmarks(argc, argv);
}
