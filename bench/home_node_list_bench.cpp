// The home page with 5,000 nodes on Qt's software rasteriser: building the
// page and painting its first frame, a scroll frame of the node list, a new
// search, and one latency result. Goals: under 150 ms, a p95 under 16 ms,
// under 20 ms and under 2 ms.

#include "connection/home_page.h"
#include "connection/node_list_model.h"
#include "connection/node_panel.h"
#include "connection/traffic_holder.h"
#include "l10n/app_locale.h"
#include "platform/preferences_store.h"
#include "settings/settings_service.h"
#include "ui/app_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include "bench_run.h"

#include <algorithm>

using namespace solvane;
using namespace solvane::connection;

namespace {

const int kNodeCount = bench::fullOrSmoke(5000, 200);
const QSize kWindowSize{1000, 720};

// Builds the same list on each call, so that results of different runs can be compared.
NodeListView manyNodes()
{
    static const char *const protocols[] = {"vless", "trojan", "vmess", "shadowsocks", "hysteria2"};
    static const char *const places[] = {"Tokyo", "Singapore", "Los Angeles", "Frankfurt", "Hong Kong", "Seoul"};
    NodeListView view;
    view.nodes = engine::NodeList();
    view.nodes->reserve(kNodeCount);
    for (int i = 0; i < kNodeCount; ++i) {
        engine::ProxyNode node;
        // Places repeat every 6 nodes and protocols every 5, so their pairings repeat every 30:
        // node 7 is "Singapore 7" with vmess. The index at the end keeps each name unique, which
        // the row lookup in BM_OneLatencyResult relies on.
        node.name = QStringLiteral("%1 %2").arg(places[i % 6]).arg(i);
        node.server = QStringLiteral("node%1.example.test").arg(i);
        node.port = 443;
        node.protocol = protocols[i % 5];
        // Figures stay within -20 to 579, so some are negative: node 0 gets -20, node 1 gets 17,
        // and node 17 gets 629 % 600 - 20 = 9.
        node.latencyMs = (i * 37) % 600 - 20;
        view.nodes->append(node);
    }
    // These picks need more than 30 nodes, which the 200 of a smoke run still give. The current
    // node is given as a whole record, the favourites and the last used node by name.
    view.currentNode = view.nodes->at(10);
    view.favourites = {view.nodes->at(20).name, view.nodes->at(30).name};
    view.lastUsedNode = view.nodes->at(10).name;
    return view;
}

// The page takes the traffic holder by reference. The benchmarks declare the holder before the
// page, so it is destroyed after it.
std::unique_ptr<HomePage> makePage(TrafficHolder &traffic, const NodeListView &view)
{
    auto page = std::make_unique<HomePage>(ConnectionView{true, false, false, {}}, view, HomeAccountSummary{},
                                           HomeActions{}, traffic, std::function<void()>{});
    page->resize(kWindowSize);
    return page;
}

// A page shown and laid out, ready for the measured step.
std::unique_ptr<HomePage> shownPage(TrafficHolder &traffic, const NodeListView &view)
{
    auto page = makePage(traffic, view);
    page->show();
    QCoreApplication::processEvents();
    return page;
}

// Sorts the samples in place and reads the one at 95 % of their count: of 200 frames, index 190.
// Without samples no counter is set.
void reportPercentile(benchmark::State &state, std::vector<double> &frameMs)
{
    std::sort(frameMs.begin(), frameMs.end());
    if (!frameMs.empty())
        state.counters["p95_ms"] = frameMs[std::min(frameMs.size() - 1, frameMs.size() * 95 / 100)];
}

void BM_BuildAndFirstPaint(benchmark::State &state)
{
    const NodeListView view = manyNodes();
    TrafficHolder traffic;
    // Qt's raster engine paints fastest into this premultiplied format, so converting pixels adds
    // little to the figure.
    QImage frame(kWindowSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto page = makePage(traffic, view);
        page->show();
        QCoreApplication::processEvents();
        page->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_BuildAndFirstPaint)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ScrollFrame(benchmark::State &state)
{
    TrafficHolder traffic;
    auto page = shownPage(traffic, manyNodes());
    QListView *list = page->nodePanel()->list();
    QScrollBar *bar = list->verticalScrollBar();
    // The list's viewport has its laid-out size by now, because shownPage has already processed
    // the pending events.
    QImage frame(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> frameMs;
    QElapsedTimer timer;
    for (auto _ : state) {
        // The library reports an average over the passes, so each frame is also timed on its own
        // for the percentile.
        timer.start();
        // About one wheel notch per frame; back to the top at the end.
        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + 40);
        list->viewport()->render(&frame);
        frameMs.push_back(timer.nsecsElapsed() / 1e6);
        benchmark::DoNotOptimize(frame.constBits());
    }
    reportPercentile(state, frameMs);
}
BENCHMARK(BM_ScrollFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Refilter(benchmark::State &state)
{
    TrafficHolder traffic;
    NodeListView view = manyNodes();
    auto page = shownPage(traffic, view);
    // Used in turn, so each pass brings a different search from the one before: part of a place
    // name, a protocol in capitals with blanks around it, then no text.
    const QString searches[] = {QStringLiteral("tok"), QStringLiteral(" VLESS "), QString()};
    int next = 0;
    for (auto _ : state) {
        view.searchText = searches[next++ % 3];
        // The loop neither renders nor processes events, so repaints that this call queues stay
        // out of the figure.
        page->setNodeList(view);
    }
}
BENCHMARK(BM_Refilter)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_OneLatencyResult(benchmark::State &state)
{
    TrafficHolder traffic;
    NodeListView view = manyNodes();
    auto page = shownPage(traffic, view);
    QListView *list = page->nodePanel()->list();
    QImage frame(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int shownRow = 0;
    // The row is looked up by name because the model's order may differ from that of view.nodes.
    // This relies on node 0 being listed, and it is done once, before the timing starts.
    while (page->nodePanel()->model()->index(shownRow).data().toString() != view.nodes->at(0).name)
        ++shownRow;
    // Counts 1, 2 and so on to 499, then 0, so each pass hands over a changed latency.
    int latency = 0;
    for (auto _ : state) {
        // A visible node's result arrives: the shell hands over the list with it, the row repaints.
        (*view.nodes)[0].latencyMs = ++latency % 500;
        page->setNodeList(view);
        // The index is made anew in each pass, since a QModelIndex must not be kept across changes
        // to its model.
        const QRect row = list->visualRect(page->nodePanel()->model()->index(shownRow));
        // Only this row's rectangle is painted, at the same position in the frame as in the
        // viewport, so the cost of the other rows' painting stays out.
        list->viewport()->render(&frame, row.topLeft(), QRegion(row));
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_OneLatencyResult)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Preferences, locale and theme are set before the first page is built, so that the pages of
    // each benchmark start from the same setup.
    platform::PreferencesStore::setInstance(std::make_unique<platform::MemoryPreferencesStore>());
    l10n::setAppLocale(QLocale(QLocale::English));
    ui::applyAppTheme(app, ui::buildAppTheme(ui::ColorScheme::builtInLight(), ui::AppColors::builtInLight(),
                                                   true));
    return bench::runBenchmarks(argc, argv);
}
