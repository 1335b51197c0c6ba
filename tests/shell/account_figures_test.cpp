// The account's figures as the shell derives them, and its loads of user data
// from the fake panel with their fallbacks.

#include "shell_test_env.h"

#include "shell/shell_user_data.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace solvane::test {
namespace {

using shell::AccountFigures;

// Bytes in one unit of the figures, 1024 cubed. Traffic arrives in bytes and the figures show it
// divided by this, so 5 * kGiB reads as 5.0.
constexpr qint64 kGiB = 1073741824;

// Five arguments in a row are plain 64-bit integers, so swapped ones compile without a word. The
// order is plan, expiry, upload, download, total.
panel::SubscriptionInfo subscription(qint64 planId, qint64 expires, qint64 upload, qint64 download, qint64 total,
                                     std::optional<QString> planName = std::nullopt)
{
    panel::SubscriptionInfo info;
    info.planId = planId;
    info.expires = expires;
    info.upload = upload;
    info.download = download;
    info.total = total;
    info.planName = std::move(planName);
    return info;
}

panel::Plan plan(qint64 id, const QString &name)
{
    panel::Plan plan;
    plan.id = id;
    plan.name = name;
    return plan;
}

TEST(AccountFiguresTest, SubscriptionAndUserInfoBecomeThePagesFigures)
{
    const QList<panel::Plan> plans = {plan(1, QStringLiteral("Basic")), plan(2, QStringLiteral("Pro"))};
    // Noon local time, so turning the seconds back into a local date gives 4 March whatever zone
    // the test runs in.
    const qint64 expiry = QDateTime(QDate(2027, 3, 4), QTime(12, 0)).toSecsSinceEpoch();
    struct Case {
        const char *label;
        panel::SubscriptionInfo info;
        double totalGb;
        double usedGb;
        QString planName;
        QString expiryDate;
    };
    // Usage is upload plus download: half a unit each makes 1.0, and 3.0 of 2.0 shows that it is
    // not capped at the total. The plan name is looked up by id first, then taken from the
    // subscription itself, and as a last resort is the id as text, "42".
    const Case cases[] = {
        {"matching plan", subscription(2, expiry, kGiB / 2, kGiB / 2, 5 * kGiB), 5.0, 1.0, QStringLiteral("Pro"),
         QStringLiteral("2027-03-04")},
        {"unmatched id, own name", subscription(9, 0, 0, 0, 0, QStringLiteral("Legacy")), 0.0, 0.0,
         QStringLiteral("Legacy"), QString()},
        {"unmatched id, no name", subscription(42, -5, 3 * kGiB, 0, 2 * kGiB), 2.0, 3.0, QStringLiteral("42"),
         QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        AccountFigures figures;
        figures.applySubscriptionInfo(c.info, plans);
        EXPECT_DOUBLE_EQ(figures.totalGb, c.totalGb);
        EXPECT_DOUBLE_EQ(figures.usedGb, c.usedGb);
        EXPECT_EQ(figures.planName, c.planName);
        // After a subscription has been applied the date is set even when there is no expiry. Zero
        // and negative times give an empty string, not an empty optional.
        ASSERT_TRUE(figures.expiryDate.has_value());
        EXPECT_EQ(*figures.expiryDate, c.expiryDate);
    }

    // A fresh object starts with a total of 500 and no plan name. Applying the user info turns a
    // balance of 1250 into 12.5, so the panel's amount counts hundredths.
    AccountFigures figures;
    EXPECT_DOUBLE_EQ(figures.totalGb, 500.0);
    EXPECT_FALSE(figures.planName.has_value());
    panel::UserInfo user;
    user.email = QStringLiteral("a@b.example");
    user.balance = 1250;
    figures.applyUserInfo(user);
    EXPECT_DOUBLE_EQ(figures.balance, 12.5);
    EXPECT_EQ(figures.userInfo->email, "a@b.example");
}

TEST(AccountFiguresTest, AMalformedPlanMapIsReadLeniently)
{
    // The null content, the text price and the list under "group" are all of an unexpected kind.
    // None of them may stop the other fields from being read, and the text price leaves its
    // optional empty.
    const util::Json odd = {{"id", 7}, {"name", "Odd"}, {"transfer_enable", 300}, {"month_price", 990},
                            {"content", nullptr}, {"year_price", "not a price"}, {"group", {1, 2}}};
    const panel::Plan plan = shell::parsePlanLenient(odd);
    EXPECT_EQ(plan.id, 7);
    EXPECT_EQ(plan.name, "Odd");
    EXPECT_EQ(plan.transferEnable, 300);
    EXPECT_EQ(plan.monthPrice, 990);
    EXPECT_FALSE(plan.yearPrice.has_value());

    // An id of the wrong kind reads as 0 and a missing name as an empty string, so the caller gets
    // a plan in place of an exception.
    const panel::Plan empty = shell::parsePlanLenient(util::Json{{"id", "x"}});
    EXPECT_EQ(empty.id, 0);
    EXPECT_EQ(empty.name, "");
}

class UserDataLoadTest : public ShellEnvironment {};

TEST_F(UserDataLoadTest, TheFullLoadFillsTheFiguresAndTheCache)
{
    shell::ShellUserData data;
    // Runs the whole load before any figure is read. The values expected below are those of the
    // fake panel's account.
    runTask(data.loadUserData());
    const AccountFigures &figures = data.figures();
    EXPECT_EQ(figures.planName, "Pro");
    EXPECT_DOUBLE_EQ(figures.totalGb, 100.0);
    EXPECT_DOUBLE_EQ(figures.usedGb, 6.0);
    EXPECT_DOUBLE_EQ(figures.balance, 12.5);
    EXPECT_EQ(figures.userInfo->email, "user@fake.example");
    EXPECT_NE(panel::PanelDataCache::instance().subscriptionInfo(), nullptr);
    EXPECT_TRUE(log->contains(QStringLiteral("[RootShellNew] All user data loaded and cached")));

    // The other pages' data is a separate step after the user data. It goes to the shared cache,
    // not into the figures.
    runTask(data.preloadOtherPages());
    EXPECT_EQ(panel::PanelDataCache::instance().notices()->size(), 2);
    EXPECT_TRUE(log->contains(QStringLiteral("[RootShellNew] Other page data preloaded")));
}

TEST_F(UserDataLoadTest, ThePreloadCachesTheAccountsDevicesForThePagesThatShowThem)
{
    const util::Json laptop = {{"device_id", "dev-laptop"}, {"device_name", "Laptop"}, {"device_type", "macos"},
                               {"last_active", 1700000000}, {"is_current", true}, {"is_online", true}};
    // The phone has three of the laptop's six fields, and it still has to reach the cache.
    const util::Json phone = {{"device_id", "dev-phone"}, {"device_name", "Phone"}, {"device_type", "ios"}};
    // The rule answers a single device.list request. "times" uses it up, and "d" carries the
    // payload the cache is filled from.
    panel.addRule({{"match", {{"path", "/api/v2/query"}, {"action", "device.list"}}},
                   {"reply", {{"c", 0}, {"d", {{"max_devices", 5}, {"devices", {laptop, phone}}}}}},
                   {"times", 1}});
    shell::ShellUserData data;
    runTask(data.preloadOtherPages());

    const panel::PanelDataCache &cache = panel::PanelDataCache::instance();
    // Both assertions end the test before the empty optional or a missing element would be
    // accessed below.
    ASSERT_TRUE(cache.devices().has_value());
    ASSERT_EQ(cache.devices()->size(), 2u);
    EXPECT_EQ((*cache.devices())[0]["device_id"], "dev-laptop");
    EXPECT_EQ((*cache.devices())[1]["device_name"], "Phone");
    EXPECT_EQ(cache.deviceLimit(), 5);
    EXPECT_EQ(actionCount(QStringLiteral("device.list")), 1);
}

TEST_F(UserDataLoadTest, AFailedDeviceListLeavesTheCachedDevicesAlone)
{
    // Only the device list fails, so the other parts of the preload still get the panel's normal
    // answers.
    panel.addRule({{"match", {{"path", "/api/v2/query"}, {"action", "device.list"}}},
                   {"reply", {{"c", 500}, {"m", "devices unavailable"}}},
                   {"times", 1}});
    shell::ShellUserData data;
    runTask(data.preloadOtherPages());
    // The request was made once and not repeated. The cache has no device list, as before the
    // call, and the closing log line shows that the failure did not end the preload.
    EXPECT_EQ(actionCount(QStringLiteral("device.list")), 1);
    EXPECT_FALSE(panel::PanelDataCache::instance().devices().has_value());
    EXPECT_TRUE(log->contains(QStringLiteral("[RootShellNew] Other page data preloaded")));
}

TEST_F(UserDataLoadTest, APlanListFailureIsLoggedAndBothFallbacksRun)
{
    // The rule is used up by the first plan.list request, so the fallback's own request is
    // answered normally. That is why the count below is 2 and the figures are complete after all.
    panel.addRule({{"match", {{"path", "/api/v2/query"}, {"action", "plan.list"}}},
                   {"reply", {{"c", 500}, {"m", "plans unavailable"}}},
                   {"times", 1}});
    shell::ShellUserData data;
    runTask(data.loadUserData());

    EXPECT_TRUE(log->contains(QStringLiteral("[RootShellNew] Failed to load user data: ")));
    EXPECT_FALSE(log->contains(QStringLiteral("All user data loaded")));
    // The fallbacks: the user again, and the subscription with the plans again.
    EXPECT_EQ(actionCount(QStringLiteral("plan.list")), 2);
    // A lower bound, so further user.info requests made by the load do not break the test.
    EXPECT_GE(actionCount(QStringLiteral("user.info")), 3);
    const AccountFigures &figures = data.figures();
    EXPECT_DOUBLE_EQ(figures.balance, 12.5);
    EXPECT_EQ(figures.planName, "Pro");
    EXPECT_DOUBLE_EQ(figures.totalGb, 100.0);
}

TEST_F(UserDataLoadTest, FailedFallbacksKeepTheStartingFigures)
{
    // With neither an action nor a limit, the rule fails all queries on this path for the rest of
    // the test, the fallbacks' requests included.
    panel.addRule({{"match", {{"path", "/api/v2/query"}}}, {"reply", {{"c", 500}, {"m", "down"}}}});
    shell::ShellUserData data;
    runTask(data.loadUserData());
    EXPECT_TRUE(log->contains(QStringLiteral("[RootShellNew] Fallback load user info failed: ")));
    EXPECT_TRUE(log->contains(QStringLiteral("[RootShellNew] Fallback load traffic info failed: ")));
    // Loading ends without an exception, and the figures are the ones a new object has: 500, 0 and
    // no plan.
    EXPECT_DOUBLE_EQ(data.figures().totalGb, 500.0);
    EXPECT_DOUBLE_EQ(data.figures().balance, 0.0);
    EXPECT_FALSE(data.figures().planName.has_value());
}

} // namespace
} // namespace solvane::test
