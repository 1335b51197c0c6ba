// A latency test of 200 loopback nodes, half of them a real Shadowsocks server
// and half closed ports, run by the node list through the stand-in core beside
// this program; the core's probe asks a loopback server through each node. How
// long the batch takes (goal: under 2 s) and the longest pause of the UI
// thread's event loop while its results arrive and are applied one by one
// (goal: under 16 ms).

#include "connection/node_list_controller.h"
#include "platform/paths.h"
#include "platform/preferences_store.h"
#include "util/logger.h"

#include "engine/vexcore_library.h"
#include "support/node_servers.h"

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

// Keep both sizes even: the check after each batch compares two counts with kNodes / 2, and 200
// nodes split into 100 and 100. With 21 nodes, 11 would point at the server and 10 at closed
// ports, so the check would report an error.
const int kNodes = bench::fullOrSmoke(200, 20);
// The server and the nodes both take this method and password, so the two sides cannot drift
// apart.
const char *const kNodeMethod = "aes-128-gcm";
const char *const kNodePassword = "secret";

// The node list asks nothing of a connection here.
class IdleConnector : public connection::NodeConnector {
public:
    QCoro::Task<> connectNode(engine::ProxyNode) override { co_return; }
    bool isConnected() const override { return false; }
    // A reference is returned, so the empty optional has to be a member; a local one would be gone
    // before the caller read it.
    const std::optional<engine::ProxyNode> &currentNode() const override { return m_none; }
    void setCurrentNode(std::optional<engine::ProxyNode>) override {}
    engine::RouteMode routeMode() const override { return engine::RouteMode::rule; }
    void setRouteMode(engine::RouteMode) override {}

private:
    std::optional<engine::ProxyNode> m_none;
};

engine::NodeList loopbackNodes(std::uint16_t serverPort)
{
    engine::NodeList nodes;
    for (int i = 0; i < kNodes; ++i) {
        engine::ProxyNode node;
        node.name = QStringLiteral("Node %1").arg(i);
        node.server = QStringLiteral("127.0.0.1");
        // Even indexes get the live server and odd ones a port nobody listens on, so successes and
        // failures arrive interleaved: node 0 answers, node 1 fails, node 2 answers.
        node.port = i % 2 == 0 ? serverPort : test::unusedLoopbackPort();
        node.protocol = QStringLiteral("shadowsocks");
        node.credential = QLatin1String(kNodePassword);
        node.security = QLatin1String(kNodeMethod);
        nodes.push_back(node);
    }
    return nodes;
}

// Turns the end of the coroutine into a flag that a plain loop can poll. Both arguments are
// borrowed, so they must outlive the task.
QCoro::Task<> testOnce(connection::NodeListController &list, bool *done)
{
    co_await list.runLatencyTest();
    *done = true;
}

void BM_LatencyBatch200LoopbackNodes(benchmark::State &state)
{
    test::LoopbackHttpServer probeTarget;
    test::setCoreTestSettings(probeTarget.port());
    const auto server = test::NodeServer::shadowsocks(QLatin1String(kNodeMethod), QLatin1String(kNodePassword));
    if (!server->running()) {
        state.SkipWithError("ss-server did not start");
        return;
    }
    const engine::NodeList nodes = loopbackNodes(server->port());
    // Declared before the list that takes it by reference, so it is destroyed after it.
    IdleConnector connector;
    connection::NodeListController list(connector);
    if (!connection::LatencyTest::instance().ensureLatencyFfi()) {
        state.SkipWithError("the stand-in core is not beside this program");
        return;
    }

    StallMeter meter;
    double longestStall = 0;
    double longestBatch = 0;
    for (auto _ : state) {
        // The source list is const and never tested itself, so each batch is handed nodes without
        // earlier results.
        list.setNodes(nodes);
        bool done = false;
        QElapsedTimer batch;
        batch.start();
        // Both clocks start before the task is created, because a QCoro task runs at once up to
        // its first suspension and that part belongs in the figures.
        meter.start();
        auto test = testOnce(list, &done);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        longestStall = std::max(longestStall, meter.stop());
        longestBatch = std::max(longestBatch, double(batch.nsecsElapsed()) / 1e6);

        // A latency of 0 or more counts as measured and exactly -1 as failed. Any other negative
        // value falls in neither count, so the totals miss kNodes / 2.
        const auto measured = std::count_if(list.nodes()->begin(), list.nodes()->end(),
                                            [](const engine::ProxyNode &node) { return node.latencyMs >= 0; });
        const auto failed = std::count_if(list.nodes()->begin(), list.nodes()->end(),
                                          [](const engine::ProxyNode &node) { return node.latencyMs == -1; });
        if (measured != kNodes / 2 || failed != kNodes / 2)
            state.SkipWithError("not every node got the latency it should");
    }
    // Both counters hold the worst iteration, not an average, so one slow batch stays visible.
    state.counters["max_batch_ms"] = longestBatch;
    state.counters["max_stall_ms"] = longestStall;
}
BENCHMARK(BM_LatencyBatch200LoopbackNodes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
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
