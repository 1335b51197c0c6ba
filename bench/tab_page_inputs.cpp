// What one change of the signed-in shell (a latency result, a search
// keystroke, a connection step) costs the subscription and profile tabs: the
// shell hands each tab its inputs again, mostly unchanged. Measured for the
// same inputs again and for inputs with a new figure, which builds the tab's
// content again (as every change did before unchanged inputs were told apart).
// Each iteration includes the event round that lays out and deletes widgets.

#include "panel/action_client.h"
#include "panel/panel_data_cache.h"
#include "platform/preferences_store.h"
#include "store/profile_page.h"
#include "store/subscription_page.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

using namespace solvane;

namespace {

// The panel as far as the tabs ask it: two plans on sale, nothing else.
class PlansOnlyPanel : public panel::ActionClient {
public:
    QCoro::Task<util::Json> callAction(QString action, util::Json) override
    {
        if (action == QLatin1String("plan.list"))
            co_return util::Json{{"items",
                                  {{{"id", 1}, {"name", "Basic"}, {"month_price", 990}, {"transfer_enable", 100}},
                                   {{"id", 2}, {"name", "Pro"}, {"month_price", 1990}, {"transfer_enable", 500}}}}};
        co_return util::Json::object();
    }
};

// The account as the shell knows it: figures fresh in the cache, so that the
// tabs ask the panel nothing more.
void cacheAccount()
{
    panel::SubscriptionInfo info;
    info.planId = 2;
    info.planName = QStringLiteral("Pro");
    info.total = 100LL * 1024 * 1024 * 1024;
    info.download = 6LL * 1024 * 1024 * 1024;
    panel::PanelDataCache::instance().cacheSubscriptionInfo(info);
}

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The shell's inputs: callbacks made afresh, figures that change only when asked.
store::ProfilePage::Inputs profileInputs(double balance)
{
    store::ProfilePage::Inputs inputs;
    for (auto action : {&store::ProfilePage::Inputs::onOpenDevices, &store::ProfilePage::Inputs::onOpenOrders,
                        &store::ProfilePage::Inputs::onOpenSettings, &store::ProfilePage::Inputs::onOpenAnnouncements,
                        &store::ProfilePage::Inputs::onOpenTools, &store::ProfilePage::Inputs::onCheckForUpdate,
                        &store::ProfilePage::Inputs::onLogout})
        inputs.*action = [] {};
    inputs.email = QStringLiteral("user@example.com");
    inputs.planName = QStringLiteral("Pro");
    inputs.balance = balance;
    inputs.expiryDate = QStringLiteral("2030-01-01");
    return inputs;
}

store::SubscriptionPage::Inputs subscriptionInputs(double usedGb)
{
    return {[] {}, QStringLiteral("Pro"), QStringLiteral("2030-01-01"), 100, usedGb};
}

template<typename Page, typename MakeInputs>
void measureShellChanges(benchmark::State &state, MakeInputs makeInputs)
{
    const bool figureChanges = state.range(0) != 0;
    QWidget window;
    window.resize(1000, 720);
    auto *page = new Page(makeInputs(1.0), &window);
    page->resize(window.size());
    window.show();
    settle();
    double figure = 1.0;
    for (auto _ : state) {
        if (figureChanges)
            figure = figure == 1.0 ? 2.0 : 1.0;
        page->updateInputs(makeInputs(figure));
        settle();
    }
}

void BM_ProfileTabOnShellChange(benchmark::State &state)
{
    measureShellChanges<store::ProfilePage>(state, profileInputs);
}
BENCHMARK(BM_ProfileTabOnShellChange)->ArgName("figure_changes")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SubscriptionTabOnShellChange(benchmark::State &state)
{
    measureShellChanges<store::SubscriptionPage>(state, subscriptionInputs);
}
BENCHMARK(BM_SubscriptionTabOnShellChange)->ArgName("figure_changes")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::PreferencesStore::setInstance(std::make_unique<platform::MemoryPreferencesStore>());
    PlansOnlyPanel panel;
    panel::ActionClient::setInstance(&panel);
    cacheAccount();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    panel::ActionClient::setInstance(nullptr);
    return 0;
}
