// The profile tab against the fake panel: what it shows before and after its
// load, how failures and the device limit are shown, and the shell's inputs.
#include "store_test_env.h"

#include "l10n/app_locale.h"
#include "panel/panel_data_cache.h"
#include "settings/settings_service.h"
#include "shell/shell_pages.h"
#include "store/plan_pricing.h"
#include "store/profile_content.h"
#include "store/profile_page.h"
#include "ui/load_state_view.h"
#include "ui/pressable_area.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace solvane::test {
namespace {

using util::Json;

// The fake lists no device of this computer: 0 devices of its limit of 3.
const QString kFakeDeviceRow = QStringLiteral("0 / 3  devices");

// Opens profile pages the way the shell does and checks them against the fake panel, from the
// first display through the load to later input changes. A page starts from the shell's inputs and
// PanelDataCache, then loads from the panel and writes what it got back to the cache, so one
// page's load shapes the next page's start. Replies therefore have to be queued before open(), and
// the checks on loaded values need a wait first. This helper builds a device list reply with a
// chosen limit; the formatting test needs neither page nor panel.
Json threeDevicesWithLimit(qint64 limit)
{
    Json devices = Json::array();
    for (const char *id : {"a", "b", "c"})
        devices.push_back({{"device_id", id}, {"device_name", id}});
    return {{"c", 0}, {"d", {{"max_devices", limit}, {"current_devices", 0}, {"devices", devices}}}};
}

class ProfilePageTest : public StoreEnvironment {
protected:
    // As the shell builds it, with the device manager's list.
    store::ProfilePage *open(store::ProfilePage::Inputs inputs)
    {
        // Replaces any loader the test put into its inputs, so the device figures come from the
        // panel's device.list.
        inputs.loadDeviceUsage = shell::deviceUsageLoader();
        auto *page = host(new store::ProfilePage(std::move(inputs)));
        pages.push_back(page);
        return page;
    }
    // Waits until loads (counted over every page) have ended.
    bool waitForLoads(int count)
    {
        // The count is a total for the whole test: after opening a third page a test passes 3, not
        // 1. A deleted page counts as 0, so its finished load no longer helps to reach the total.
        return waitUntil([&] {
            int finished = 0;
            for (const QPointer<store::ProfilePage> &page : pages)
                finished += page ? page->loadsFinished() : 0;
            return finished >= count;
        }, std::chrono::seconds(30));
    }

    // Supplies the two values the page would otherwise fetch itself, and no callbacks. Rows for
    // optional callbacks appear only if the test adds them.
    static store::ProfilePage::Inputs withEmail(const QString &email)
    {
        store::ProfilePage::Inputs inputs;
        inputs.email = email;
        inputs.balance = 12.5;
        return inputs;
    }

    bool waitForLoad(store::ProfilePage *page, const QString &rowText = kFakeDeviceRow)
    {
        // With an e-mail or cached information the page is not loading even at the start, so that
        // flag proves nothing alone. The device row does: it begins as "1 / 10  devices" and
        // changes when the list arrives. If the cache already holds the awaited figures, the row
        // is there at once and waitForLoads() is needed instead.
        return waitUntil([&] { return !page->state().loading && showsText(page, rowText); });
    }

    // QPointer becomes null when its page is deleted, so waitForLoads() never reads a page that is
    // gone.
    std::vector<QPointer<store::ProfilePage>> pages;
};

TEST(ProfileFormatting, TrafficAmountsAndDeviceRow)
{
    struct Case {
        double gb;
        const char *text;
    };
    // 1023.5 stays in GB and 1024 becomes 1.0 TB, so the value is compared before rounding to a
    // unit; 0.5 * 1024 gives 512 MB. Unlike the compact form of the plan pages, there is a space
    // before the unit.
    for (const Case &c : {Case{0, "0 MB"}, Case{0.5, "512 MB"}, Case{1, "1.0 GB"}, Case{37.5, "37.5 GB"},
                          Case{1023.5, "1023.5 GB"}, Case{1024, "1.0 TB"}, Case{2048, "2.0 TB"}, Case{1536, "1.5 TB"}})
        EXPECT_EQ(store::formatTrafficAmount(c.gb).toStdString(), c.text) << c.gb;

    struct Row {
        qint64 count;
        qint64 limit;
        const char *text;
    };
    // The limit is shown up to 998. From the tested 999, as with 0 and -1, the device count stands
    // alone.
    for (const Row &r : {Row{3, 5, "3 / 5  devices"}, Row{1, 10, "1 / 10  devices"}, Row{3, 998, "3 / 998  devices"},
                         Row{3, 999, "3  devices"}, Row{3, 0, "3  devices"}, Row{3, -1, "3  devices"}})
        EXPECT_EQ(store::deviceCountText(r.count, r.limit).toStdString(), r.text) << r.limit;
}

TEST_F(ProfilePageTest, ShowsTheShellsValuesAtOnceThenTheLoadedOnes)
{
    auto *page = open(withEmail(QStringLiteral("shell@fake.example")));
    // No spinner: the shell's e-mail is enough to show the page.
    EXPECT_FALSE(page->state().loading);
    const auto &texts = l10n::appL10n();
    // Nothing has been loaded yet, so apart from the shell's balance these are the page's
    // defaults: two traffic amounts of 0 MB, 1 of 10 devices, the plan name VIP and an active
    // state.
    QStringList shown = visibleTexts(page);
    EXPECT_EQ(shown.count(QStringLiteral("0 MB")), 2);
    EXPECT_TRUE(shown.contains(QStringLiteral("1 / 10  devices")));
    EXPECT_TRUE(shown.contains(texts.active()));
    EXPECT_TRUE(shown.contains(QStringLiteral("VIP")));
    EXPECT_TRUE(shown.contains(texts.balance() + QStringLiteral(": ¥12.50")));
    EXPECT_TRUE(shown.contains(QStringLiteral("0.0%")));
    EXPECT_TRUE(shown.contains(QStringLiteral("v1.1.6")));

    ASSERT_TRUE(waitForLoad(page));
    // The fake's account: 100 GB, 6 GB used, expiring 2030-01-01, plan "Pro".
    shown = visibleTexts(page);
    EXPECT_TRUE(shown.contains(QStringLiteral("100.0 GB")));
    EXPECT_TRUE(shown.contains(QStringLiteral("6.0 GB")));
    EXPECT_TRUE(shown.contains(QStringLiteral("6.0%")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Pro")));
    // The calendar day can differ with the local time zone, so only the ten characters of a date
    // such as 2030-01-01 are checked.
    EXPECT_EQ(page->state().expiryDate.value_or(QString()).size(), 10) << "a local calendar date";
    // The shell gave an e-mail: neither it nor the balance is fetched.
    EXPECT_EQ(page->state().email.value_or(QString()).toStdString(), "shell@fake.example");
    EXPECT_EQ(page->state().balance, 12.5);
    EXPECT_EQ(paramsOf("user.info").size(), 1) << "only the subscription's";
    // The load also has to fill the cache, since later pages start from it.
    ASSERT_NE(panel::PanelDataCache::instance().subscriptionInfo(), nullptr);
    EXPECT_EQ(panel::PanelDataCache::instance().deviceLimit(), 3);

    // A purchase reloads the shell's figures; a new balance replaces the shown one.
    store::ProfilePage::Inputs next = withEmail(QStringLiteral("shell@fake.example"));
    next.balance = 2.6;
    // There is no wait after this call: the new balance must be visible as soon as updateInputs()
    // returns.
    page->updateInputs(next);
    EXPECT_TRUE(showsText(page, texts.balance() + QStringLiteral(": ¥2.60")));
}

TEST_F(ProfilePageTest, WithoutEmailOrCacheAFailureShowsTheErrorView)
{
    replyOnce("user.info", {{"c", 500}, {"m", "用户信息失败"}});
    LogCapture log;
    // With neither an e-mail nor cached information there is nothing to show, so this page does
    // begin in the loading state.
    auto *page = open({});
    EXPECT_TRUE(page->state().loading);
    EXPECT_NE(qobject_cast<ui::LoadStateView *>(page->body()), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !page->state().loading; }));
    // The loading view has the same type as the error view, so the cast is not enough here and the
    // state is checked as well.
    auto *failed = qobject_cast<ui::LoadStateView *>(page->body());
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->state(), ui::LoadStateView::State::error);
    EXPECT_EQ(failed->text().toStdString(), "用户信息失败");
    EXPECT_TRUE(log.contains(QStringLiteral("[ProfilePage] Load error: 用户信息失败")));
    // One failure discards the rest of the load.
    EXPECT_EQ(panel::PanelDataCache::instance().subscriptionInfo(), nullptr);

    // The queued failure is used up, so the retry gets the fake's normal account. The shell gave
    // no inputs, so e-mail and balance can only have come from the panel.
    failed->retryButton()->activate();
    ASSERT_TRUE(waitForLoad(page));
    EXPECT_EQ(page->state().email.value_or(QString()).toStdString(), "user@fake.example");
    EXPECT_EQ(page->state().balance, 12.5);
}

TEST_F(ProfilePageTest, CachedInformationSurvivesAFailure)
{
    panel::SubscriptionInfo info;
    info.planId = 7;
    info.total = 2LL * 1073741824;
    // 1073741824 bytes are 1 GB, so 3 GB used of 2 GB must read 150.0%: neither the percentage nor
    // the amount is cut to the total.
    info.download = 3LL * 1073741824; // more than the total
    info.expires = 1; // long past
    panel::PanelDataCache::instance().cacheSubscriptionInfo(info);
    // The cached subscription is still fresh, so the failure meets the request for the e-mail and
    // balance that the shell did not give.
    replyOnce("user.info", {{"c", 500}, {"m", "用户信息失败"}});
    LogCapture log;
    auto *page = open({});
    EXPECT_FALSE(page->state().loading);
    // Cached information keeps loading false from the start, so the log line is what shows that
    // the failure has arrived.
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("[ProfilePage] Load error: ")); }));
    waitUntil([&] { return !page->state().loading; });
    EXPECT_FALSE(page->state().error.has_value());
    const auto &texts = l10n::appL10n();
    const QStringList shown = visibleTexts(page);
    EXPECT_TRUE(shown.contains(QStringLiteral("150.0%")));
    EXPECT_TRUE(shown.contains(QStringLiteral("3.0 GB")));
    EXPECT_TRUE(shown.contains(texts.expired()));
    // Fresh information is not asked for again; the failed load changed nothing else.
    EXPECT_EQ(paramsOf("user.info").size(), 1);
    EXPECT_FALSE(page->state().planName.has_value()) << "steps after a failure are not applied";
    EXPECT_TRUE(shown.contains(QStringLiteral("VIP")));
    EXPECT_TRUE(shown.contains(QStringLiteral("1 / 10  devices")));
}

TEST_F(ProfilePageTest, PlanIdNamesThePlanAndNoExpiryIsPermanent)
{
    panel::SubscriptionInfo info;
    // The cached record has an id but no plan name, so the id itself is shown. Being fresh, the
    // record is not replaced by the fake's own subscription, whose plan is "Pro".
    info.planId = 7;
    info.expires = 0;
    panel::PanelDataCache::instance().cacheSubscriptionInfo(info);
    auto *page = open(withEmail(QStringLiteral("shell@fake.example")));
    ASSERT_TRUE(waitForLoad(page));
    const auto &texts = l10n::appL10n();
    EXPECT_TRUE(showsText(page, QStringLiteral("7")));
    EXPECT_TRUE(showsText(page, texts.permanent()));
    EXPECT_TRUE(showsText(page, texts.active()));
}

TEST_F(ProfilePageTest, ADeviceLimitOfZeroMeansNoLimit)
{
    replyOnce("device.list", threeDevicesWithLimit(0));
    auto *page = open(withEmail(QStringLiteral("shell@fake.example")));
    // current_devices 0 with three listed: the list counts.
    ASSERT_TRUE(waitForLoad(page, QStringLiteral("3  devices")));
    EXPECT_EQ(panel::PanelDataCache::instance().deviceLimit(), 0) << "cached as received";
    EXPECT_EQ(panel::PanelDataCache::instance().devices()->size(), 3u);

    // The next page starts from the cache.
    replyOnce("device.list", threeDevicesWithLimit(0));
    // The text is checked right after opening, before the event loop can deliver a reply, so it
    // must come from the cache.
    auto *next = open(withEmail(QStringLiteral("shell@fake.example")));
    EXPECT_TRUE(showsText(next, QStringLiteral("3  devices")));
    EXPECT_FALSE(showsText(next, QStringLiteral("3 / 0  devices")));
    // The awaited row is already visible from the cache, so only the count of finished loads shows
    // that the second load is over.
    ASSERT_TRUE(waitForLoads(2));

    // An unsuccessful list changes neither the figures nor the cache.
    replyOnce("device.list", {{"c", 500}, {"m", "设备列表失败"}});
    auto *third = open(withEmail(QStringLiteral("shell@fake.example")));
    ASSERT_TRUE(waitForLoads(3));
    // Three requests for three pages: a cached device list does not spare a page the request.
    EXPECT_EQ(paramsOf("device.list").size(), 3);
    EXPECT_EQ(panel::PanelDataCache::instance().deviceLimit(), 0);
    EXPECT_TRUE(showsText(third, QStringLiteral("3  devices")));
}

TEST_F(ProfilePageTest, RowsRunTheShellsCallbacksAndTheThemeButtonsTheSetting)
{
    QStringList opened;
    store::ProfilePage::Inputs inputs = withEmail(QStringLiteral("shell@fake.example"));
    inputs.onOpenDevices = [&] { opened << "devices"; };
    inputs.onOpenAnnouncements = [&] { opened << "announcements"; };
    inputs.onOpenTerms = [&] { opened << "terms"; };
    inputs.onLogout = [&] { opened << "logout"; };
    auto *page = open(inputs);
    const auto &texts = l10n::appL10n();
    // Help and privacy were not given: no rows for them.
    EXPECT_FALSE(showsText(page, texts.helpCenter()));
    EXPECT_FALSE(showsText(page, texts.privacyPolicy()));
    EXPECT_TRUE(showsText(page, texts.termsOfService()));
    // The taps follow the order in which the callbacks are expected in opened, so a row wired to
    // the wrong callback shows up as a wrong entry.
    for (const QString &row : {texts.deviceManagement(), texts.systemAnnouncements(), texts.termsOfService(),
                               texts.logoutLabel()})
        EXPECT_TRUE(tap(page, row)) << row.toStdString();
    EXPECT_EQ(opened, (QStringList{"devices", "announcements", "terms", "logout"}));

    // Switching to light first makes the second wait meaningful: waiting for the system mode could
    // otherwise pass on a setting that had never changed.
    ASSERT_TRUE(tap(page, texts.lightMode()));
    ASSERT_TRUE(waitUntil([] { return settings::SettingsService::instance().themeMode() == settings::AppThemeMode::light; }));
    ASSERT_TRUE(tap(page, texts.followSystem()));
    ASSERT_TRUE(waitUntil([] { return settings::SettingsService::instance().themeMode() == settings::AppThemeMode::system; }));
    // Lets the load end before the fixture is taken down; its result is not part of this test.
    waitForLoad(page);
}

TEST_F(ProfilePageTest, TheShellsUnchangedInputsLeaveTheContentScrollAndClickAlone)
{
    QStringList opened;
    // The shell makes its callbacks afresh for every change; they do the same.
    const auto shellInputs = [&opened](double balance, const char *orders) {
        // The orders pointer is copied into the callback. It points to a string literal, which
        // outlives the page, and its text later tells which set of callbacks ran.
        store::ProfilePage::Inputs inputs = withEmail(QStringLiteral("shell@fake.example"));
        inputs.balance = balance;
        inputs.onOpenOrders = [&opened, orders] { opened << orders; };
        return inputs;
    };
    // The low window forces the content to scroll; the scroll checks below would mean nothing if
    // everything fitted.
    window->resize(900, 420);
    auto *page = open(shellInputs(12.5, "orders"));
    page->setGeometry(window->rect());
    ASSERT_TRUE(waitForLoad(page));
    auto *scroll = qobject_cast<QScrollArea *>(page->body());
    ASSERT_NE(scroll, nullptr);
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the content is taller than the window";

    // A latency result or a search keystroke: the same inputs again.
    const QWidget *body = page->body();
    // Only the callbacks are new here, so the same body pointer has to remain.
    page->updateInputs(shellInputs(12.5, "orders"));
    EXPECT_EQ(page->body(), body) << "built again although nothing it shows changed";

    // A click whose press and release straddle such a change still lands.
    ui::PressableArea *ordersRow = nullptr;
    // The loop has no break, so the last visible area containing the text is used.
    for (auto *area : page->findChildren<ui::PressableArea *>())
        if (area->isVisibleTo(page) && showsText(area, l10n::appL10n().orderHistory()))
            ordersRow = area;
    ASSERT_NE(ordersRow, nullptr);
    // The row has to be scrolled into view before its position is mapped, or the click would aim
    // at a point outside the visible part.
    scroll->ensureWidgetVisible(ordersRow);
    const QPoint onRow = ordersRow->mapTo(window.get(), ordersRow->rect().center());
    // Press and release go through the window, so Qt itself finds the widget. If the update in
    // between rebuilt the body, the pressed row would be gone and the release would not complete a
    // click.
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, onRow);
    page->updateInputs(shellInputs(12.5, "orders"));
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, onRow);
    EXPECT_EQ(opened, QStringList{"orders"}) << "the click was lost";

    // A new balance is shown, where the user had scrolled to; rows call the latest callbacks.
    const int scrolled = scroll->verticalScrollBar()->maximum() / 2 + 1;
    // Half the maximum plus 1 is never 0, so a rebuilt scroll area that simply starts at the top
    // cannot pass the check.
    scroll->verticalScrollBar()->setValue(scrolled);
    page->updateInputs(shellInputs(3.0, "orders again"));
    EXPECT_NE(page->body(), body);
    EXPECT_TRUE(showsText(page, l10n::appL10n().balance() + QStringLiteral(": ¥3.00")));
    // The earlier scroll pointer belongs to the replaced body, so the scroll area has to be looked
    // up again.
    auto *rebuilt = qobject_cast<QScrollArea *>(page->body());
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->verticalScrollBar()->value(), scrolled) << "the scroll position jumped";
    // The row must run the callback from the latest inputs; one kept from the earlier body would
    // add "orders" a second time.
    ASSERT_TRUE(tap(page, l10n::appL10n().orderHistory()));
    EXPECT_EQ(opened, (QStringList{"orders", "orders again"}));
}

} // namespace
} // namespace solvane::test
