// The subscription tab and the plan store against the fake panel.
#include "store_test_env.h"

#include "l10n/app_locale.h"
#include "panel/panel_data_cache.h"
#include "store/plan_store_card.h"
#include "store/plan_store_page.h"
#include "store/subscription_page.h"
#include "ui/load_state_view.h"

namespace solvane::test {
namespace {

using util::Json;

// Opens the plan store and the subscription page against the fake panel and checks their state and
// visible texts after a load, a failure, a retry and new inputs. A test first queues a reply or
// fills PanelDataCache, then opens a page through one of the two helpers, which return once its
// load has ended. That order matters, because the pages draw on the cache and on the panel while
// they load. The cache is a singleton, so a test that opens a second page from other information
// resets it in between.
class PlanPagesTest : public StoreEnvironment {
protected:
    store::PlanStorePage *openStore()
    {
        auto *page = host(new store::PlanStorePage([this](const panel::Plan &plan) { selected << plan.name; }, true));
        EXPECT_TRUE(waitUntil([&] { return !page->state().loading; }));
        return page;
    }

    // Loading alone does not show that the load is over, so the wait also needs either plans or
    // the logged failure. The log text includes code 500: an empty plan list, or a failure with
    // another code, would run into the timeout.
    store::SubscriptionPage *openSubscription(store::SubscriptionPage::Inputs inputs)
    {
        // Capturing starts before the page exists, so that a failure logged early in its load is
        // not missed.
        LogCapture log;
        auto *page = host(new store::SubscriptionPage(std::move(inputs)));
        // The load ends with the plan list or its failure.
        EXPECT_TRUE(waitUntil([&] {
            return !page->state().loading &&
                   (!page->state().plans.isEmpty() || log.contains(QStringLiteral("[SubscriptionPage] Load error: EncryptedHttpException(500): ")));
        }));
        return page;
    }

    // Queues a single failure, so it has to be called before the request it is meant for. The
    // request after it gets the fake's normal list, which is what lets a retry succeed.
    void failPlanList() { replyOnce("plan.list", {{"c", 500}, {"m", "套餐加载失败"}}); }

    // Names of the plans handed on by pages from openStore(), in the order they were tapped.
    QStringList selected;
};

TEST_F(PlanPagesTest, PlanStoreListsPlansAndHandsOneOn)
{
    failPlanList();
    auto *page = openStore();
    // The body is a LoadStateView for a failure or an empty list and something else once plans are
    // shown, so the cast itself checks which one is up.
    auto *failed = qobject_cast<ui::LoadStateView *>(page->body());
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->text(), "套餐加载失败") << "the panel's message alone";
    EXPECT_EQ(failed->retryButton()->label(), l10n::appL10n().retry());

    failed->retryButton()->activate();
    // Loading is already false in the failure state. Without the second condition the wait could
    // end on the old failure, before the retry has brought anything.
    ASSERT_TRUE(waitUntil([&] { return !page->state().loading && !page->state().plans.isEmpty(); }));
    const QList<store::PlanStoreCard *> cards = page->body()->findChildren<store::PlanStoreCard *>();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_TRUE(showsText(cards[0], QStringLiteral("Basic")));
    EXPECT_TRUE(showsText(cards[0], QStringLiteral("¥9.90")));
    EXPECT_TRUE(showsText(cards[0], QStringLiteral("100 GB")));
    EXPECT_TRUE(showsText(cards[1], QStringLiteral("Pro")));
    EXPECT_TRUE(showsText(cards[1], QStringLiteral("¥19.90")));
    ASSERT_TRUE(tap(cards[1], QStringLiteral("Pro")));
    EXPECT_EQ(selected, QStringList{QStringLiteral("Pro")});

    // An empty list is a successful answer, so the same page now has to show the empty state
    // instead of the failure view it started with.
    panel.command({{"cmd", "set_store"}, {"field", "plans"}, {"value", Json::array()}});
    page->refresh();
    waitUntil([&] { return !page->state().loading; });
    auto *empty = qobject_cast<ui::LoadStateView *>(page->body());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->state(), ui::LoadStateView::State::empty);
    EXPECT_EQ(empty->text(), l10n::appL10n().noPlansAvailable());
}

TEST_F(PlanPagesTest, SubscriptionPageNamesThePlanFromTheCache)
{
    panel::SubscriptionInfo info;
    info.planId = 2;
    // 0 stands for no expiry: the page calls such a subscription permanent and active, not expired
    // in 1970.
    info.expires = 0;
    panel::PanelDataCache::instance().cacheSubscriptionInfo(info);
    int viewAll = 0;
    // The inputs are the callback, plan name, expiry date, total GB and used GB. Leaving out name
    // and date makes the page take them from the cache and the plan list, where id 2 is "Pro". 150
    // of 100 GB gives 150.0%, so the percentage is not capped.
    auto *page = openSubscription({[&] { ++viewAll; }, std::nullopt, std::nullopt, 100, 150});
    EXPECT_EQ(page->state().planName, "Pro");
    EXPECT_EQ(page->state().expiryDate, "");
    EXPECT_TRUE(page->state().active);
    const auto &texts = l10n::appL10n();
    EXPECT_TRUE(showsText(page, texts.expireDate() + ": " + texts.permanent()));
    EXPECT_TRUE(showsText(page, texts.active()));
    EXPECT_TRUE(showsText(page, QStringLiteral("150.0%")));
    EXPECT_TRUE(showsText(page, QStringLiteral("0MB")));
    EXPECT_TRUE(showsText(page, QStringLiteral("¥9.90/月")));
    EXPECT_TRUE(showsText(page, QStringLiteral("¥19.90/月")));
    ASSERT_TRUE(tap(page, QStringLiteral("View all plans")));
    EXPECT_EQ(viewAll, 1);

    // No plan with the cached id and no cached name: the id itself.
    panel::PanelDataCache::resetInstance();
    info.planId = 3;
    info.expires = 1700049600; // noon UTC, the same date in every zone within 11 hours
    panel::PanelDataCache::instance().cacheSubscriptionInfo(info);
    // A total of 0 must give 0.0% and not a division by zero.
    auto *other = openSubscription({{}, std::nullopt, std::nullopt, 0, 0});
    EXPECT_EQ(other->state().planName, "3");
    EXPECT_FALSE(other->state().active);
    EXPECT_EQ(other->state().expiryDate, "2023-11-15");
    EXPECT_TRUE(showsText(other, texts.expired()));
    EXPECT_TRUE(showsText(other, QStringLiteral("0.0%")));
}

TEST_F(PlanPagesTest, SubscriptionPageKeepsItsContentWhenInformationWasCached)
{
    panel::SubscriptionInfo info;
    info.planId = 2;
    info.planName = QStringLiteral("Cached Pro");
    panel::PanelDataCache::instance().cacheSubscriptionInfo(info);
    failPlanList();
    // The name given by the shell wins over the cached "Cached Pro". With cached information the
    // failed plan list is no page error; it only leaves the list without plans.
    auto *page = openSubscription({{}, QStringLiteral("Shell Pro"), QStringLiteral("2030-01-01"), 100, 25});
    EXPECT_FALSE(page->state().error.has_value());
    EXPECT_EQ(qobject_cast<ui::LoadStateView *>(page->body()), nullptr);
    EXPECT_TRUE(showsText(page, QStringLiteral("Shell Pro")));
    EXPECT_TRUE(showsText(page, l10n::appL10n().noPlansAvailable()));

    // Nothing cached: the failure's text form with "Retry".
    panel::PanelDataCache::resetInstance();
    failPlanList();
    auto *bare = openSubscription({{}, QStringLiteral("Shell Pro"), std::nullopt, 0, 0});
    auto *failed = qobject_cast<ui::LoadStateView *>(bare->body());
    ASSERT_NE(failed, nullptr);
    // Unlike the plan store, this page shows the whole exception text with its code, and its
    // button label is fixed English.
    EXPECT_EQ(failed->text(), "EncryptedHttpException(500): 套餐加载失败");
    EXPECT_EQ(failed->retryButton()->label(), "Retry");
}

TEST_F(PlanPagesTest, SubscriptionPageIsBuiltAgainOnlyWhenItsFiguresChange)
{
    int viewAll = 0;
    // Each call makes a new callback, and std::function objects cannot be compared, so the page
    // has to decide by the shown values whether to rebuild.
    const auto shellInputs = [&viewAll](double usedGb) {
        return store::SubscriptionPage::Inputs{[&viewAll] { ++viewAll; }, QStringLiteral("Shell Pro"),
                                               QStringLiteral("2030-01-01"), 100, usedGb};
    };
    auto *page = openSubscription(shellInputs(25));
    const QWidget *body = page->body();
    page->updateInputs(shellInputs(25));
    EXPECT_EQ(page->body(), body) << "built again although nothing it shows changed";
    ASSERT_TRUE(tap(page, QStringLiteral("View all plans")));

    page->updateInputs(shellInputs(50));
    EXPECT_NE(page->body(), body);
    EXPECT_TRUE(showsText(page, QStringLiteral("50.0%")));
    ASSERT_TRUE(tap(page, QStringLiteral("View all plans")));
    // One tap before the rebuild and one after it: both bodies reach the callback.
    EXPECT_EQ(viewAll, 2);
}

} // namespace
} // namespace solvane::test
