// Screenshots of every store page and dialog, light and dark, taken on a real
// X server: this program runs itself again under a private Xvfb, where the
// gallery below shows each page in a window and grabs it from the screen.
#include "store_gallery.h"
#include "support/xvfb_display.h"

#include "store/order_history_page.h"
#include "store/order_payment_sheet.h"
#include "store/payment_method_dialog.h"
#include "store/plan_pricing.h"
#include "store/plan_store_page.h"
#include "store/store_dialogs.h"
#include "store/subscription_page.h"
#include "store/v2board_order_screen.h"
#include "ui/app_theme.h"
#include "ui/dialog_route.h"
#include "ui/dialogs.h"

#include "diagnostics/error_hooks.h"
#include "panel/panel_api.h"
#include "panel/panel_data_cache.h"
#include "settings/settings_service.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>

#include <chrono>

namespace solvane::test {
namespace {

using namespace std::chrono_literals;

// Each theme gets the same round of pages and dialogs in one window. The usual step is show a
// page, wait on its own state, then shoot, because the pages load asynchronously. Every show
// deletes what the window held, so a pointer to an earlier page is dead once the next one is
// shown.
TEST_F(StoreGallery, EveryPageAndDialog)
{
    // Saving a pixmap does not create directories. mkpath makes the missing parents too and is
    // content when the directory exists already.
    QDir().mkpath(screenshotDir());
    window->setWindowTitle(QStringLiteral("Store gallery"));
    panel::SubscriptionInfo info;
    info.planId = 2;
    info.expires = 1893456000;
    panel::PanelDataCache::instance().cacheSubscriptionInfo(info);
    // Fetched once and used for both themes. The checkouts below take entries 0 and 1, so the
    // panel must offer at least two plans.
    const QList<panel::Plan> plans = store::parsePlansLenient(runTask(panel::panelApi().fetchPlans()), false);

    for (const auto mode : {settings::AppThemeMode::light, settings::AppThemeMode::dark}) {
        // The window paints with the application's palette and style sheet, as the app puts them on.
        const QString theme = useTheme(mode);
        auto wait = [](const std::function<bool()> &done) { waitUntil(done, 20s); };

        auto *subscription = show(new store::SubscriptionPage({{}, std::nullopt, std::nullopt, 100, 37.5}));
        // The end of loading is not enough here: the picture needs plans, so an empty list keeps
        // the wait going.
        wait([&] { return !subscription->state().loading && !subscription->state().plans.isEmpty(); });
        shoot("subscription-" + theme);

        auto *planStore = show(new store::PlanStorePage([](const panel::Plan &) {}, true));
        wait([&] { return !planStore->state().loading; });
        shoot("plan-store-" + theme);
        // Queued only after the first load has ended, since the rule answers a single plan.list:
        // the refresh below uses it up, and the next theme's pages get the panel's regular answer
        // again.
        replyOnce("plan.list", {{"c", 500}, {"m", "套餐加载失败"}});
        planStore->refresh();
        wait([&] { return !planStore->state().loading; });
        shoot("plan-store-error-" + theme);

        auto *checkout = show(new store::V2BoardOrderScreen(plans.at(1), [] {}, true));
        wait([&] { return checkout->state().balanceCents.has_value(); });
        shoot("checkout-" + theme);
        // The rule must stand before submit sends plan.pay. It hands out an address with the
        // payapp scheme once, so the later submit for plan 1 is not answered by it.
        replyOnce("plan.pay", {{"c", 0}, {"d", {{"url", "payapp://x"}}}});
        auto *basic = show(new store::V2BoardOrderScreen(plans.at(0), [] {}, true));
        wait([&] { return basic->state().balanceCents.has_value(); });
        basic->submit();
        // Both conditions count: before the submission gets anywhere there may be no status text,
        // and while it is processing the picture would show the busy state.
        wait([&] { return !basic->state().processing && basic->state().statusText.has_value(); });
        shoot("checkout-unopenable-" + theme);

        // The earlier checkout page was deleted when the basic one took the window, so the pointer
        // has to be set to a new page before it is used again.
        checkout = show(new store::V2BoardOrderScreen(plans.at(1), [] {}, true));
        wait([&] { return checkout->state().balanceCents.has_value(); });
        checkout->submit();
        wait([&] { return ui::DialogRoute::topmost(window.get()) != nullptr; });
        shoot("checkout-method-dialog-" + theme);
        ui::DialogRoute::topmost(window.get())->close();

        auto *history = show(new store::OrderHistoryPage(true));
        wait([&] { return !history->loading(); });
        shoot("order-history-" + theme);
        history->payPendingOrderAt(1);
        wait([&] { return ui::DialogRoute::topmost(window.get()) != nullptr; });
        // The first dialog to appear need not be the sheet. This wait looks up the topmost route
        // afresh each time and goes on while there is none or its body is of another type.
        wait([&] {
            auto *route = ui::DialogRoute::topmost(window.get());
            return route && qobject_cast<store::OrderPaymentSheet *>(route->body());
        });
        shoot("order-payment-sheet-" + theme);
        ui::DialogRoute::topmost(window.get())->close();
        history->cancelOrderAt(1);
        wait([&] { return ui::DialogRoute::topmost(window.get()) != nullptr; });
        shoot("order-cancel-confirm-" + theme);
        ui::DialogRoute::topmost(window.get())->close();

        // Removes the history page, so the remaining dialogs are pictured over an empty window.
        clearWindow();
        // Runs detached because the dialog has to stay open while the test goes on to shoot and
        // close it. The window is passed as a parameter, not captured: a coroutine keeps its
        // parameters in its own frame, while captures would die with the temporary lambda.
        diagnostics::runDetached([](QWidget *context) -> QCoro::Task<> {
            co_await store::showOrderPaymentDialog(context, "https://pay.fake.example/checkout/T2?method=1", true);
        }(window.get()));
        shoot("order-payment-dialog-" + theme);
        ui::DialogRoute::topmost(window.get())->close();
        diagnostics::runDetached(store::showPaymentSuccessDialog(window.get()));
        shoot("payment-success-dialog-" + theme);
        ui::DialogRoute::topmost(window.get())->close();
        QApplication::processEvents();
    }
}

// Runs the gallery in a child under a private Xvfb.
TEST(StoreScreenshots, TakenUnderXvfb)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    // With the variable set this process is itself the gallery child and must not start another
    // server and child.
    if (xvfb.isEmpty() || !qEnvironmentVariableIsEmpty(kGalleryVariable))
        GTEST_SKIP() << "Xvfb is not installed";
    XvfbServer server;
    ASSERT_TRUE(server.start());
    const QString display = server.display();

    QProcess gallery;
    // Starts from the parent's environment so the child keeps PATH and the like. DISPLAY leads it
    // to the private server, and the xcb platform makes Qt draw there whatever platform the parent
    // uses.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert(kGalleryVariable, "1");
    gallery.setProcessEnvironment(env);
    // Merged so that readAll, which reads standard output, also has the error output for the
    // failure message below.
    gallery.setProcessChannelMode(QProcess::MergedChannels);
    // The filter takes the tests of the StoreGallery fixture and leaves out this one.
    gallery.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=StoreGallery.*"});
    ASSERT_TRUE(gallery.waitForStarted(5000));
    waitUntil([&] { return gallery.state() == QProcess::NotRunning; }, 300s);
    const QString output = QString::fromUtf8(gallery.readAll());
    EXPECT_EQ(gallery.exitCode(), 0) << output.toStdString();
    // Twelve names in two themes make 24 expected files, such as plan-store-light.png and
    // plan-store-dark.png.
    for (const char *name : {"subscription", "plan-store", "checkout", "order-history", "order-payment-sheet", "profile",
                             "change-password", "delete-account", "invite", "invite-qr", "announcements",
                             "announcements-empty"})
        for (const char *theme : {"light", "dark"})
            EXPECT_TRUE(QFile::exists(screenshotDir() + "/" + name + "-" + theme + ".png")) << name << theme;
}

} // namespace
} // namespace solvane::test
