// Preference writes, connection records and the start-up load with a full
// connection history: 80 free-mode records of 1,000 access-log entries each.
// Every call is timed as the UI thread sees it: call_ms is the time until the
// call hands the thread back to the event loop, ui_ms the longest pause of the
// event loop from the call until its task has finished (a 1 ms timer keeps
// ticking meanwhile; work done in a worker does not count), done_ms the time
// until the task has finished, worker time included.
// Goals: a preference write (setLastUsedNode) under 2 ms, addSession under
// 5 ms on the UI thread, the start-up load under 50 ms.

#include "platform/paths.h"
#include "platform/preferences_store.h"
#include "settings/session_record.h"
#include "settings/settings_service.h"
#include "util/json.h"
#include "util/logger.h"

#include "bench_run.h"
#include "stall_meter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace solvane;
using bench::StallMeter;
using settings::SettingsService;

namespace {

constexpr int kHistoryRecords = 80;
// A smoke run keeps the 80 records but makes them small.
const int kAccessEntriesPerRecord = bench::fullOrSmoke(1000, 10);
const char *const kStoredHistoryKey = "settings_connection_history_v1";

settings::SessionRecord freeModeRecord(int number)
{
    settings::SessionRecord record;
    record.date = QDateTime(QDate(2024, 5, 1), QTime(9, 30)).addSecs(qint64(number) * 3600);
    record.node = QStringLiteral("Tokyo %1").arg(number % 12, 2, 10, QLatin1Char('0'));
    record.uploadMb = 12.5 + number;
    record.downloadMb = 230.25 + number;
    record.durationSeconds = 1800 + number;
    record.server = QStringLiteral("jp%1.nodes.example.net").arg(number % 12);
    record.port = 443;
    record.protocol = QStringLiteral("vless");
    record.network = QStringLiteral("ws");
    util::Json log = util::Json::array();
    for (int entry = 0; entry < kAccessEntriesPerRecord; ++entry) {
        log.push_back(util::Json{
            {"dest", "edge-" + std::to_string(entry % 97) + ".static.content-delivery" + std::to_string(entry % 13) +
                         ".example.com:443"},
            {"out", entry % 3 == 0 ? "direct" : "proxy"},
            {"ts", 1714555800 + number * 3600 + entry}});
    }
    record.setAccessLog(log);
    return record;
}

struct UiThreadFigures {
    double callMs = 0;
    double uiMs = 0;
    double doneMs = 0;
};

QCoro::Task<> finishTask(QCoro::Task<> task, bool *done)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
    *done = true;
}

// Starts the call, then runs the event loop until its task has finished.
template<typename Call>
UiThreadFigures measureOnUiThread(Call call)
{
    StallMeter meter;
    QElapsedTimer sinceCall;
    bool done = false;
    meter.start();
    sinceCall.start();
    QCoro::Task<> task = call();
    UiThreadFigures figures;
    figures.callMs = double(sinceCall.nsecsElapsed()) / 1e6;
    auto finishing = finishTask(std::move(task), &done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    figures.doneMs = double(sinceCall.nsecsElapsed()) / 1e6;
    figures.uiMs = meter.stop();
    return figures;
}

// Runs the event loop until the history shows count records (it may arrive
// after loadSettings has returned); answers the milliseconds waited.
double waitForHistory(qsizetype count)
{
    QElapsedTimer waited;
    waited.start();
    while (SettingsService::instance().sessionHistory().size() != count)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return double(waited.nsecsElapsed()) / 1e6;
}

// Figures of all iterations: the median and the largest of each.
class FigureLog {
public:
    void add(const UiThreadFigures &figures) { m_all.push_back(figures); }
    void report(benchmark::State &state) const
    {
        report(state, "call_ms", &UiThreadFigures::callMs);
        report(state, "ui_ms", &UiThreadFigures::uiMs);
        report(state, "done_ms", &UiThreadFigures::doneMs);
    }

private:
    void report(benchmark::State &state, const std::string &name, double UiThreadFigures::*field) const
    {
        std::vector<double> values;
        for (const UiThreadFigures &figures : m_all)
            values.push_back(figures.*field);
        if (values.empty())
            return;
        std::sort(values.begin(), values.end());
        state.counters[name + "_median"] = values[values.size() / 2];
        state.counters[name + "_max"] = values.back();
    }

    std::vector<UiThreadFigures> m_all;
};

// The preferences file of a user whose history is still stored in it, as
// earlier versions kept it, with the usual other preferences.
void writeStoredPreferences(const QString &configDir)
{
    QDir().mkpath(configDir);
    util::Json history = util::Json::array();
    for (int number = kHistoryRecords; number > 0; --number)
        history.push_back(settings::sessionRecordToJson(freeModeRecord(number)));
    const util::Json preferences{{"settings_theme", "light"},
                                 {"settings_route_mode", "rule"},
                                 {"settings_last_used_node", "Tokyo 01"},
                                 {"settings_favorite_nodes", util::Json::array({"Tokyo 01", "Tokyo 02"})},
                                 {kStoredHistoryKey, history.dump()}};
    QFile file(configDir + QStringLiteral("/preferences.json"));
    file.open(QIODevice::WriteOnly);
    const std::string text = preferences.dump(2);
    file.write(text.data(), qint64(text.size()));
}

void copyFiles(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QFileInfo &entry : QDir(from).entryInfoList(QDir::Files))
        QFile::copy(entry.filePath(), to + QLatin1Char('/') + entry.fileName());
}

qint64 folderBytes(const QString &folder)
{
    qint64 bytes = 0;
    for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files))
        bytes += entry.size();
    return bytes;
}

// Points the program at root, as a new start would find it; the settings
// must be loaded before they are used again.
void useRoot(const QString &root)
{
    platform::Paths::overrideRoot(root);
    platform::PreferencesStore::setInstance(nullptr);
}

// Points the program at root and loads the settings found there.
void startIn(const QString &root)
{
    useRoot(root);
    bool loaded = false;
    auto loading = finishTask(SettingsService::instance().loadSettings(), &loaded);
    while (!loaded)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    waitForHistory(kHistoryRecords);
}

// The data of a user after the first start with this build: whatever that
// start made of the stored preferences.
struct SteadyState {
    QTemporaryDir root;
    QTemporaryDir configCopy;
};

SteadyState &steadyState()
{
    static SteadyState state;
    return state;
}

void BM_SetLastUsedNode(benchmark::State &state)
{
    startIn(steadyState().root.path());
    FigureLog log;
    int tap = 0;
    for (auto _ : state) {
        const QString name = QStringLiteral("Tokyo %1").arg(++tap % 12);
        const UiThreadFigures figures =
            measureOnUiThread([&name] { return SettingsService::instance().setLastUsedNode(name); });
        state.SetIterationTime(figures.uiMs / 1e3);
        log.add(figures);
    }
    log.report(state);
    state.counters["config_bytes"] = double(folderBytes(platform::Paths::configDir()));
}
BENCHMARK(BM_SetLastUsedNode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(bench::fullOrSmoke<benchmark::IterationCount>(40, 1));

void BM_AddSession(benchmark::State &state)
{
    startIn(steadyState().root.path());
    FigureLog log;
    int number = kHistoryRecords;
    for (auto _ : state) {
        settings::SessionRecord record = freeModeRecord(++number);
        const UiThreadFigures figures = measureOnUiThread(
            [&record] { return SettingsService::instance().addSession(std::move(record)); });
        state.SetIterationTime(figures.uiMs / 1e3);
        log.add(figures);
    }
    log.report(state);
    if (SettingsService::instance().sessionHistory().size() != kHistoryRecords)
        state.SkipWithError("the history does not hold 80 records");
}
BENCHMARK(BM_AddSession)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(bench::fullOrSmoke<benchmark::IterationCount>(15, 1));

// loadSettings at start, on the files a later start finds; history_ms: how
// long after the call the history is there.
void loadSettingsFrom(benchmark::State &state, const QString &configDir)
{
    FigureLog log;
    std::vector<double> historyMs;
    for (auto _ : state) {
        QTemporaryDir start;
        copyFiles(configDir, start.path() + QStringLiteral("/config"));
        useRoot(start.path());
        if (platform::Paths::configDir() != start.path() + QStringLiteral("/config"))
            state.SkipWithError("the configuration folder is not <root>/config");
        QElapsedTimer sinceCall;
        sinceCall.start();
        const UiThreadFigures figures = measureOnUiThread([] { return SettingsService::instance().loadSettings(); });
        waitForHistory(kHistoryRecords);
        historyMs.push_back(double(sinceCall.nsecsElapsed()) / 1e6);
        state.SetIterationTime(figures.uiMs / 1e3);
        log.add(figures);
    }
    startIn(steadyState().root.path());
    log.report(state);
    std::sort(historyMs.begin(), historyMs.end());
    state.counters["history_ms_median"] = historyMs[historyMs.size() / 2];
    state.counters["history_ms_max"] = historyMs.back();
}

void BM_LoadSettingsAtStart(benchmark::State &state)
{
    loadSettingsFrom(state, steadyState().configCopy.path());
}
BENCHMARK(BM_LoadSettingsAtStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(bench::fullOrSmoke<benchmark::IterationCount>(10, 1));

// The first start of this build for a user whose history is in the preferences file.
void BM_LoadSettingsFirstStartWithStoredHistory(benchmark::State &state)
{
    QTemporaryDir stored;
    writeStoredPreferences(stored.path());
    loadSettingsFrom(state, stored.path());
}
BENCHMARK(BM_LoadSettingsFirstStartWithStoredHistory)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(bench::fullOrSmoke<benchmark::IterationCount>(5, 1));

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    util::Logger::setSink([](const QString &) {});

    // The first start of this build over the stored preferences, then a copy
    // of what it left as the files of every later start.
    SteadyState &steady = steadyState();
    useRoot(steady.root.path());
    writeStoredPreferences(platform::Paths::configDir());
    startIn(steady.root.path());
    copyFiles(platform::Paths::configDir(), steady.configCopy.path());

    const int status = bench::runBenchmarks(argc, argv);
    useRoot(QString());
    return status;
}
