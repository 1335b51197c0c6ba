// The free-mode Connect tab with 5,000 nodes in three subscriptions: how long
// building the tab and painting its first frame takes, and how long one
// latency result takes to reach the screen (the model's row update and the
// repaint of that row). Goals: under 150 ms and under 2 ms.

#include "connection/free_connect_tab.h"
#include "connection/free_mode_controller.h"
#include "connection/free_mode_subscriptions.h"
#include "connection/free_node_list_model.h"
#include "engine/proxy_core_service.h"
#include "engine/user_subscription_service.h"
#include "platform/preferences_store.h"
#include "settings/settings_service.h"

#include <QApplication>
#include <QImage>
#include <QListView>

#include <benchmark/benchmark.h>

#include "bench_run.h"

using namespace solvane;

namespace {

constexpr int kSubscriptions = 3;
const int kNodes = bench::fullOrSmoke(5000, 300);
const QSize kTabSize(1000, 650);

// A share-link list, read without the network.
QString linkText(int first, int count)
{
    // The index is split at 250 so that the last part of the address stays within 0 to 249 and
    // each node has its own: node 260 gets 10.0.1.10.
    QStringList links;
    for (int i = first; i < first + count; ++i)
        links << QStringLiteral("trojan://pw@10.0.%1.%2:443#Node %3").arg(i / 250).arg(i % 250).arg(i);
    return links.join(u'\n');
}

void fillSubscriptions()
{
    // The service is a singleton shared by the benchmarks, so the first call fills it and later
    // ones return at once. That also covers the library entering a benchmark function more than
    // once.
    engine::UserSubscriptionService &service = engine::UserSubscriptionService::instance();
    if (!service.userSubscriptions().isEmpty())
        return;
    int first = 0;
    for (int s = 0; s < kSubscriptions; ++s) {
        // The last subscription takes what the division leaves: 5000 nodes become 1666, 1666 and
        // 1668.
        const int count = s + 1 < kSubscriptions ? kNodes / kSubscriptions : kNodes - first;
        engine::UserSubscription record;
        record.id = service.newSubscriptionId();
        record.url = linkText(first, count);
        record.name = QStringLiteral("Subscription %1").arg(s + 1);
        record.addedAt = QDateTime::currentDateTime();
        // Share-link text is read at once: the task has finished when it returns.
        auto refresh = service.refreshUserSubscription(record);
        service.storeUserSubscription(record);
        first += count;
    }
}

// Members are built in the order declared, and view takes both the controller and the
// subscriptions, so it has to stay last. On destruction view goes before controller.
struct Tab {
    connection::FreeModeController controller{engine::ProxyCoreService::instance(),
                                              engine::UserSubscriptionService::instance(),
                                              settings::SettingsService::instance()};
    connection::FreeModeSubscriptions *subscriptions = new connection::FreeModeSubscriptions(controller);
    connection::FreeConnectTab view{controller, *subscriptions, {[] {}, [] {}}};

    Tab()
    {
        controller.keepSelectedNode();
        view.resize(kTabSize);
    }
};

// Each pass builds a new Tab and destroys it at the end of the loop body, so the time includes the
// teardown. Filling the subscriptions and allocating the frame stay outside.
void BM_BuildAndPaintConnectTab(benchmark::State &state)
{
    fillSubscriptions();
    QImage frame(kTabSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        Tab tab;
        tab.view.show();
        QCoreApplication::processEvents();
        tab.view.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_BuildAndPaintConnectTab)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RepaintOneLatencyResult(benchmark::State &state)
{
    fillSubscriptions();
    Tab tab;
    tab.view.show();
    QCoreApplication::processEvents();
    engine::UserSubscriptionService &service = engine::UserSubscriptionService::instance();
    const QString id = service.userSubscriptions().first().id;
    // Index 2 needs at least three nodes in the first subscription; it has 1666 in a full run and
    // 100 in a smoke run.
    const engine::ProxyNode node = service.nodesBySubscriptionId().value(id).at(2);
    QListView *list = tab.view.nodeList();
    int latency = 1;
    for (auto _ : state) {
        // The figure differs from the one before in each pass, so there is a change to show: 1
        // leads to 8, 15 and so on, and 400 wraps to 7. It stays within 7 to 406.
        latency = latency % 400 + 7;
        service.setKeptNodeLatency(id, 2, node, latency);
        tab.controller.reportNodeLatency(id, 2);
        const QModelIndex row = list->model()->index(tab.view.model().rowOfNode(id, 2), 0);
        // repaint() paints before it returns, while update() would only queue the paint and leave
        // it out of the measured pass.
        list->viewport()->repaint(list->visualRect(row));
    }
}
BENCHMARK(BM_RepaintOneLatencyResult)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // QApplication picks its platform plugin when it is constructed, so this has to come first.
    // The offscreen plugin needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::PreferencesStore::setInstance(std::make_unique<platform::MemoryPreferencesStore>());
    return bench::runBenchmarks(argc, argv);
}
