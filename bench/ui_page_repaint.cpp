// How long one full repaint of a page built from the kit's widgets takes on
// Qt's software rasteriser. A page must repaint at 60 frames per second, so a
// frame has to stay well under 16.7 ms.

#include "platform/preferences_store.h"
#include "settings/settings_service.h"
#include "ui/ui_gallery.h"
#include "ui/dialogs.h"
#include "ui/splash_screen.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "bench_run.h"

using namespace solvane;

namespace {

void useAppearance(bool light)
{
    const auto mode = light ? settings::AppThemeMode::light : settings::AppThemeMode::dark;
    // The setter completes at once: it only writes to the in-memory store.
    auto done = settings::SettingsService::instance().setThemeMode(mode);
    ui::applyAppTheme(*qApp, ui::buildAppTheme(ui::ColorScheme::builtIn(light),
                                                     ui::AppColors::builtIn(light), light));
}

void reportFrames(benchmark::State &state)
{
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Paints the whole page into an image of its size, as into the window's
// backing store, once per iteration.
void repaintRepeatedly(benchmark::State &state, QWidget &page)
{
    QCoreApplication::processEvents();
    QImage frame(page.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        page.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    reportFrames(state);
}

// The whole page (background, cards, buttons, Markdown panel, four toasts)
// painted into a 1000 x 720 image, as the window's backing store is.
void BM_RepaintKitPage(benchmark::State &state)
{
    useAppearance(state.range(0) != 0);
    auto page = test::makeGalleryPage(true);
    page->show();
    repaintRepeatedly(state, *page);
}
// Qt's rasteriser spreads large fills over its own worker threads: the CPU
// column counts every thread, the time column is the wall clock of a frame.
BENCHMARK(BM_RepaintKitPage)
    ->ArgName("light")
    ->Arg(1)
    ->Arg(0)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The same page under an open confirmation dialog (the dimming barrier covers
// the whole window).
void BM_RepaintPageWithDialog(benchmark::State &state)
{
    useAppearance(state.range(0) != 0);
    auto page = test::makeGalleryPage(false);
    page->show();
    ui::ConfirmDialog::show(page.get(), {QStringLiteral("Remove this device?"),
                                            QStringLiteral("It will be signed out at once."),
                                            QStringLiteral("Remove"), QStringLiteral("Cancel")});
    repaintRepeatedly(state, *page);
}
BENCHMARK(BM_RepaintPageWithDialog)
    ->ArgName("light")
    ->Arg(1)
    ->Arg(0)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One animation frame of the splash screen at window size.
void BM_RepaintSplash(benchmark::State &state)
{
    ui::SplashScreen splash;
    splash.resize(1000, 720);
    QImage frame(splash.size(), QImage::Format_ARGB32_Premultiplied);
    qreal t = 0;
    for (auto _ : state) {
        QPainter painter(&frame);
        splash.paintFrame(painter, QRectF(frame.rect()), t, 1.0, t);
        t = t > 0.99 ? 0 : t + 0.01;
    }
    reportFrames(state);
}
BENCHMARK(BM_RepaintSplash)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::PreferencesStore::setInstance(std::make_unique<platform::MemoryPreferencesStore>());
    return bench::runBenchmarks(argc, argv);
}
