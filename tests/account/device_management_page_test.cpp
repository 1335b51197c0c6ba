// The device page against the fake panel's device actions: summary, items,
// last activity on the test's clock, and the removal with its dialogs.
#include "account_test_env.h"

#include "account/device_management_page.h"
#include "account/device_page_views.h"
#include "settings/settings_service.h"
#include "ui/app_theme.h"
#include "ui/dialog_route.h"
#include "ui/dialogs.h"
#include "ui/gradient_button.h"
#include "ui/load_state_view.h"
#include "ui/pressable_area.h"
#include "ui/toast.h"
#include "ui/usage_bar.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>

namespace solvane::test {
namespace {

using account::DeviceInfo;
using account::DeviceManagementPage;
using util::Json;

// Local noon of a fixed day, so the month/day form does not depend on the zone.
const qint64 kNowMs = QDateTime(QDate(2026, 3, 14), QTime(12, 0)).toMSecsSinceEpoch();

// last_active is in seconds since the epoch, unlike the milliseconds of the clock. client_version
// is left out, so a test that needs it adds it to the result.
Json deviceJson(const char *id, const std::string &name, bool current, bool online, qint64 lastActive,
                const char *type = "windows")
{
    Json device{{"device_id", id}, {"device_name", name}, {"device_type", type}, {"last_active", lastActive},
                {"is_current", current}, {"is_online", online}};
    return device;
}

class DeviceManagementPageTest : public AccountEnvironment {
protected:
    // The window comes after the clock, the settings and the theme, so widgets are built with
    // these in place. watchToasts() is last because it connects to the messenger of this window.
    void SetUp() override
    {
        AccountEnvironment::SetUp();
        platform::Clock::setInstance(&clock);
        runTask(settings::SettingsService::instance().loadSettings());
        ui::CurrentTheme::instance().reset();
        window = std::make_unique<QWidget>();
        window->resize(900, 760);
        window->show();
        watchToasts();
    }
    void TearDown() override
    {
        // Objects given to deleteLater() wait for the event loop, which no longer runs here. They
        // are flushed while the window exists and again afterwards, as its destruction can queue
        // more.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ui::CurrentTheme::instance().reset();
        // The clock is a member of the fixture and dies with it, so it is uninstalled here, after
        // the widgets that may still ask for the time.
        platform::Clock::setInstance(nullptr);
        AccountEnvironment::TearDown();
    }
    void watchToasts()
    {
        // The window is the context object, so the connection ends with it. Messages are recorded
        // when a toast is shown, not when it is queued.
        QObject::connect(&ui::ToastMessenger::of(window.get()), &ui::ToastMessenger::toastShown, window.get(),
                         [this](const QString &message) { toasts << message; });
    }

    // Answers a single device.list, so it has to be called before the load that should receive it.
    void listOnce(Json devices, qint64 maxDevices)
    {
        replyOnce("device.list", {{"c", 0}, {"d", {{"max_devices", maxDevices}, {"devices", std::move(devices)}}}});
    }
    // The window owns the page. EXPECT is used because a gtest ASSERT cannot stand in a function
    // that returns a value; the page is returned even when the wait times out.
    DeviceManagementPage *openPage()
    {
        page = new DeviceManagementPage(window.get());
        page->setGeometry(window->rect());
        page->show();
        EXPECT_TRUE(waitUntil([this] { return !page->loading(); }));
        return page;
    }
    template<typename T = QWidget>
    QList<T *> named(const char *name) const
    {
        return page->findChildren<T *>(QString::fromLatin1(name));
    }
    std::string text(const char *name) const
    {
        const QList<QLabel *> labels = named<QLabel>(name);
        return labels.isEmpty() ? std::string("<none>") : labels.first()->text().toStdString();
    }
    // Rows share one object name and are told apart by their deviceId property. Null means that no
    // such row is shown, which the removal test also uses as a condition to wait on.
    QWidget *itemOf(const char *deviceId) const
    {
        for (QWidget *item : named("deviceItem"))
            if (item->property("deviceId").toString() == QLatin1String(deviceId))
                return item;
        return nullptr;
    }
    // A dialog that is closing can still be the topmost route, so the wait skips it and goes on
    // until one is open for input.
    ui::DialogRoute *awaitDialog()
    {
        ui::DialogRoute *route = nullptr;
        waitUntil([&] {
            route = ui::DialogRoute::topmost(window.get());
            return route && !route->isClosing();
        });
        return route;
    }
    // A failed ASSERT leaves this helper and not the test that called it; the callers therefore
    // check for the dialog themselves.
    void tapRemove(const char *deviceId)
    {
        QWidget *item = itemOf(deviceId);
        ASSERT_NE(item, nullptr);
        auto *button = item->findChild<ui::PressableArea *>(QStringLiteral("removeDeviceButton"));
        ASSERT_NE(button, nullptr);
        button->activate();
    }

    // The present: the query client checks reply times against this clock.
    platform::ManualClock clock{QDateTime::currentMSecsSinceEpoch()};
    std::unique_ptr<QWidget> window;
    // A QPointer, because the page can be deleted by its window or by a test; it then turns null
    // and does not dangle.
    QPointer<DeviceManagementPage> page;
    QStringList toasts;
};

TEST(DeviceLastActive, ShortFormsByAge)
{
    const qint64 now = kNowMs / 1000;
    struct Case {
        const char *label;
        qint64 lastActive;
        const char *shown;
    };
    // Ages are rounded down at each step: 86340 s is 23 h 59 min and shows "23h", 86400 s shows
    // "1d". Under a minute and in the future both give "now". From seven days on a date is shown,
    // and noon keeps it at 3/7 even if a clock change in that week shifts the time by an hour.
    const Case cases[] = {
        {"30 s ago", now - 30, "now"},
        {"in the future", now + 3600, "now"},
        {"59 min", now - 59 * 60, "59m"},
        {"60 min", now - 60 * 60, "1h"},
        {"23 h 59 min", now - (23 * 60 + 59) * 60, "23h"},
        {"24 h", now - 24 * 3600, "1d"},
        {"6 d 23 h", now - (6 * 24 + 23) * 3600, "6d"},
        {"7 d", now - 7 * 24 * 3600, "3/7"},
        {"never (0)", 0, "1/1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        DeviceInfo device;
        device.lastActive = c.lastActive;
        const QString shown = account::formatLastActive(device, kNowMs);
        // The epoch is still 31 December west of Greenwich, so the expected date comes from Qt in
        // the local zone and not from the table.
        if (c.lastActive == 0) {
            EXPECT_EQ(shown, QDateTime::fromMSecsSinceEpoch(0).toString(QStringLiteral("M/d")));
        } else {
            EXPECT_EQ(shown.toStdString(), c.shown);
        }
    }
}

TEST_F(DeviceManagementPageTest, SummaryShowsTheLimitAndTheOnlineCount)
{
    struct Case {
        const char *label;
        qint64 maxDevices;
        int online;
        const char *limitText;
        const char *onlineText;
        std::optional<qreal> bar;
    };
    // A limit of zero or less means no limit: no bar, and the bare count of online devices.
    // Otherwise the bar holds online / limit, cut at 1.0, so 3 of 2 is full while 1 of 5 is 0.2.
    const Case cases[] = {
        {"no limit", 0, 2, "Unlimited devices", "2 online", std::nullopt},
        {"negative limit", -1, 0, "Unlimited devices", "0 online", std::nullopt},
        {"over the limit", 2, 3, "Max 2 devices allowed", "3 / 2", 1.0},
        {"under the limit", 5, 1, "Max 5 devices allowed", "1 / 5", 0.2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Json devices = Json::array();
        for (const char *id : {"d0", "d1", "d2"}) {
            // Turns the digit of the id into a number, "d1" to 1. With online = 2 the devices d0
            // and d1 are online and d2 is not.
            const int index = id[1] - '0';
            devices.push_back(deviceJson(id, "PC", index == 0, index < c.online, 0));
        }
        listOnce(devices, c.maxDevices);
        // One page serves the whole table, so a reload has to replace the summary of the case
        // before. The count of bars below would catch one that was left behind.
        if (page)
            page->reload();
        else
            openPage();
        // Relies on reload() having set loading() by the time it returns; otherwise the wait would
        // end at once on the old content.
        ASSERT_TRUE(waitUntil([this] { return !page->loading(); }));
        ASSERT_FALSE(page->error()) << page->error()->toStdString();
        EXPECT_EQ(text("deviceLimitText"), c.limitText);
        EXPECT_EQ(text("onlineValue"), c.onlineText);
        const QList<ui::UsageBar *> bars = page->findChildren<ui::UsageBar *>();
        // The next line takes the first bar, so a wrong count has to end the test here.
        ASSERT_EQ(bars.size(), c.bar ? 1 : 0);
        if (c.bar) {
            EXPECT_DOUBLE_EQ(bars.first()->share(), *c.bar);
        }
    }
}

TEST_F(DeviceManagementPageTest, ItemsShowStatusActivityAndNamesAsTheyAre)
{
    const std::string markup = R"(Tom's "Work" <b>PC</b> & <script>x</script>)";
    Json other = deviceJson("other", markup, false, false, clock.nowMs() / 1000 - 5 * 60, "Windows");
    other["client_version"] = "1.2.0";
    // This device is current but offline, so the missing remove button below can only come from
    // being current.
    listOnce({deviceJson("this", "This Mac", true, false, clock.nowMs() / 1000, "macos"), other}, 3);
    openPage();

    ASSERT_EQ(named("deviceItem").size(), 2);
    QWidget *current = itemOf("this");
    EXPECT_NE(current->findChild<QLabel *>(QStringLiteral("currentDeviceBadge")), nullptr);
    EXPECT_EQ(current->findChild<QWidget *>(QStringLiteral("removeDeviceButton")), nullptr)
        << "the current device cannot be removed, even offline";
    EXPECT_EQ(current->findChild<QLabel *>(QStringLiteral("deviceLastActive"))->text().toStdString(),
              "Last activity: now");

    QWidget *item = itemOf("other");
    auto *name = item->findChild<QLabel *>(QStringLiteral("deviceName"));
    EXPECT_EQ(name->text().toStdString(), markup);
    // text() returns the raw string in every format, so the comparison above would pass even if
    // the tags were rendered. The format is what proves that they are shown as typed; the default
    // of QLabel would detect rich text.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(item->findChild<QLabel *>(QStringLiteral("currentDeviceBadge")), nullptr);
    EXPECT_EQ(item->findChild<QLabel *>(QStringLiteral("deviceStatus"))->text().toStdString(),
              "Offline · Windows · v1.2.0");
    // The manual clock stands still while the page loads, so the 300 seconds are exactly "5m"
    // however slow the run is.
    EXPECT_EQ(item->findChild<QLabel *>(QStringLiteral("deviceLastActive"))->text().toStdString(),
              "Last activity: 5m");
    EXPECT_NE(item->findChild<QWidget *>(QStringLiteral("removeDeviceButton")), nullptr);
    EXPECT_EQ(named("deviceTips").size(), 1);
}

TEST_F(DeviceManagementPageTest, EmptyListAndFailedLoads)
{
    // An empty list is a successful load with its own placeholder, in contrast to the error view
    // further down.
    listOnce(Json::array(), 3);
    openPage();
    EXPECT_EQ(named("noDevices").size(), 1);
    EXPECT_EQ(named("deviceTips").size(), 1) << "the tips stay";

    replyOnce("device.list", {{"c", 500}, {"m", "boom"}});
    page->reload();
    ASSERT_TRUE(waitUntil([this] { return !page->loading(); }));
    auto *view = qobject_cast<ui::LoadStateView *>(page->body());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->state(), ui::LoadStateView::State::error);
    // The page shows its own text and not the "boom" of the panel.
    EXPECT_EQ(view->text().toStdString(), "获取设备列表失败");

    // Has to be in place before the retry, which sends the request. A successful retry must also
    // clear the error.
    listOnce({deviceJson("d1", "PC", false, true, 0)}, 3);
    view->retryButton()->activate();
    ASSERT_TRUE(waitUntil([this] { return !page->loading(); }));
    EXPECT_FALSE(page->error());
    EXPECT_EQ(named("deviceItem").size(), 1);
}

TEST_F(DeviceManagementPageTest, RemovalAsksFirstAndReportsTheOutcome)
{
    struct Case {
        const char *label;
        std::optional<bool> answer; // none: dismissed by a tap outside
        std::optional<Json> removeReply;
        const char *toast;
        bool reloads;
    };
    // A removal reloads the list only when the panel accepted it. Both ways of saying no send
    // nothing and show no toast.
    const Case cases[] = {
        {"confirmed", true, Json{{"c", 0}, {"d", Json::object()}}, R"(Device Tom's "PC" removed)", true},
        {"refused", true, Json{{"c", 403}, {"m", "no"}}, "Failed to remove device", false},
        {"cancelled", false, std::nullopt, "", false},
        {"dismissed", std::nullopt, std::nullopt, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        listOnce({deviceJson("this", "This Mac", true, true, 0), deviceJson("old", R"(Tom's "PC")", false, false, 0)},
                 3);
        if (page)
            page->reload();
        else
            openPage();
        ASSERT_TRUE(waitUntil([this] { return !page->loading() && itemOf("old"); }));
        // Cleared after the load, so that the device.list count at the end holds just the reload
        // caused by the removal.
        panel.clearRequests();
        // The toast of the case before leaves first, or the next one would queue behind it.
        ui::ToastMessenger &messenger = ui::ToastMessenger::of(window.get());
        messenger.hideCurrent();
        ASSERT_TRUE(waitUntil([&] { return messenger.phase() == ui::ToastMessenger::Phase::idle; }));
        toasts.clear();
        // Scripted only where a removal is sent; an unused reply would wait in the panel and
        // answer a later case.
        if (c.removeReply)
            replyOnce("device.remove", *c.removeReply);

        tapRemove("old");
        ui::DialogRoute *route = awaitDialog();
        ASSERT_NE(route, nullptr);
        auto *dialog = qobject_cast<ui::ConfirmDialog *>(route->body());
        ASSERT_NE(dialog, nullptr);
        QStringList shownTexts;
        for (QLabel *label : dialog->findChildren<QLabel *>())
            shownTexts << label->text();
        // The quotes inside the device name are neither escaped nor dropped, so they stand next to
        // those of the sentence.
        EXPECT_TRUE(shownTexts.contains(
            R"(Are you sure you want to remove device "Tom's "PC""? The device will be forced offline.)"))
            << shownTexts.join(" | ").toStdString();

        if (!c.answer)
            route->close();
        else if (*c.answer)
            dialog->confirmButton()->activate();
        else
            dialog->cancelButton()->activate();

        // An empty optional is not equal to true, so a dismissed dialog takes the other branch
        // together with a cancelled one.
        if (c.answer == true) {
            ASSERT_TRUE(waitUntil([&] { return !toasts.isEmpty(); }));
            EXPECT_EQ(toasts.first().toStdString(), c.toast);
            EXPECT_EQ(actionRequests("device.remove")[0]["envelope"]["p"], Json({{"target_device_id", "old"}}));
            ASSERT_TRUE(waitUntil([this] { return !page->loading(); }));
        } else {
            // The checks for "nothing happened" mean little while the dialog is still closing, so
            // its end is awaited first.
            waitUntil([&] { return ui::DialogRoute::topmost(window.get()) == nullptr; });
            EXPECT_TRUE(actionRequests("device.remove").empty());
            EXPECT_TRUE(toasts.isEmpty());
        }
        EXPECT_EQ(actionRequests("device.list").size(), c.reloads ? 1u : 0u);
        EXPECT_TRUE(waitUntil([&] { return ui::DialogRoute::topmost(window.get()) == nullptr; }))
            << "no dialog is left open";
    }
}

TEST_F(DeviceManagementPageTest, TheLoadingDialogClosesWhenThePageIsGone)
{
    listOnce({deviceJson("old", "Old PC", false, false, 0)}, 3);
    openPage();
    // The panel holds its answer back until release(), which keeps the removal running for as long
    // as the test needs.
    panel.addRule({{"match", {{"path", kQueryPath}, {"action", "device.remove"}}}, {"hold", true}, {"times", 1}}, true);
    tapRemove("old");
    ui::DialogRoute *route = awaitDialog();
    ASSERT_NE(route, nullptr);
    qobject_cast<ui::ConfirmDialog *>(route->body())->confirmButton()->activate();
    ASSERT_TRUE(waitUntil([&] {
        ui::DialogRoute *top = ui::DialogRoute::topmost(window.get());
        return top && qobject_cast<ui::LoadingDialog *>(top->body());
    }));
    // Makes sure that the request has reached the panel, so the page is deleted in the middle of a
    // removal and not before it.
    ASSERT_TRUE(waitUntil([&] { return actionRequests("device.remove").size() == 1; }));

    delete page; // the shell left the page while the removal runs
    panel.release();
    // The dialog lies on the window and survives the page. The rest of the removal must close it
    // without touching the deleted page, and has no toast to show.
    EXPECT_TRUE(waitUntil([&] { return ui::DialogRoute::topmost(window.get()) == nullptr; }));
    EXPECT_TRUE(toasts.isEmpty());
}

} // namespace
} // namespace solvane::test
