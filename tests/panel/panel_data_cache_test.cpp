// The in-memory slots of the panel data and their ages.
#include "panel/json_record_reader.h"
#include "panel/panel_data_cache.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <functional>

namespace solvane::test {
namespace {

using namespace std::chrono_literals;
using panel::PanelDataCache;
using util::Json;

class PanelDataCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::Clock::setInstance(&clock);
        PanelDataCache::resetInstance();
    }
    void TearDown() override
    {
        PanelDataCache::resetInstance();
        platform::Clock::setInstance(nullptr);
    }

    PanelDataCache &cache() { return PanelDataCache::instance(); }

    platform::ManualClock clock;
};

TEST_F(PanelDataCacheTest, EachTimedSlotIsGoodUpToItsAgeAndStaleAfter)
{
    struct Slot {
        const char *name;
        std::chrono::seconds maxAge;
        std::function<void()> store;
        std::function<bool()> stale;
    };
    const Slot timedSlots[] = {
        {"subscription information", PanelDataCache::kSubscriptionInfoMaxAge,
         [&] { cache().cacheSubscriptionInfo(panel::SubscriptionInfo{}); }, [&] { return cache().isSubscriptionInfoStale(); }},
        {"notices", PanelDataCache::kNoticesMaxAge, [&] { cache().cacheNotices({panel::Notice{}}); },
         [&] { return !cache().freshNotices(); }},
        {"invite data", PanelDataCache::kInviteDataMaxAge, [&] { cache().cacheInviteData(Json{{"code", "x"}}); },
         [&] { return cache().isInviteDataStale(); }},
        {"airport configuration", PanelDataCache::kAirportConfigMaxAge,
         [&] { cache().cacheAirportConfig(Json{{"airport_id", "A"}}); }, [&] { return cache().isAirportConfigStale(); }},
    };
    EXPECT_EQ(PanelDataCache::kSubscriptionInfoMaxAge, 300s);
    EXPECT_EQ(PanelDataCache::kNoticesMaxAge, 1h);
    EXPECT_EQ(PanelDataCache::kInviteDataMaxAge, 600s);
    EXPECT_EQ(PanelDataCache::kAirportConfigMaxAge, 12h);
    for (const Slot &slot : timedSlots) {
        SCOPED_TRACE(slot.name);
        EXPECT_TRUE(slot.stale()); // empty
        slot.store();
        clock.advance(slot.maxAge);
        EXPECT_FALSE(slot.stale());
        clock.advance(1ms);
        EXPECT_TRUE(slot.stale());
        slot.store();
        EXPECT_FALSE(slot.stale());
    }
    // Old notices and an old airport configuration are still there to read.
    clock.advance(24h);
    EXPECT_FALSE(cache().freshNotices());
    EXPECT_EQ(cache().notices()->size(), 1);
    EXPECT_EQ(cache().cachedAirportConfig(), (Json{{"airport_id", "A"}}));
    cache().clearCachedAirportConfig();
    EXPECT_FALSE(cache().cachedAirportConfig());
    EXPECT_TRUE(cache().isAirportConfigStale());
}

TEST_F(PanelDataCacheTest, ClearingEmptiesSharedMapsInPlaceAndKeepsTheOtherSlots)
{
    Json user{{"email", "a@example.com"}, {"plan", {{"id", 1}}}};
    cache().storeUserInfo(user);
    user["email"] = "changed"; // the slot holds its own copy
    cache().cacheInviteData(Json{{"code", "INV"}, {"links", {1, 2}}});
    panel::SubscriptionInfo info;
    info.planId = 3;
    cache().cacheSubscriptionInfo(info);
    cache().cacheNotices({panel::Notice{QStringLiteral("Hello"), QString(), std::nullopt}});
    cache().cacheDevices(Json::array({{{"id", 1}}}), 5);
    cache().storeCapabilities(Json{{"change_pwd", true}});
    cache().cacheAirportConfig(Json{{"airport_id", "A"}});

    const std::shared_ptr<Json> heldUser = cache().userInfo();
    const std::shared_ptr<Json> heldInvite = cache().inviteData();
    const std::shared_ptr<panel::SubscriptionInfo> heldSubscription = cache().subscriptionInfo();
    EXPECT_EQ((*heldUser)["email"], "a@example.com");
    EXPECT_EQ(cache().deviceLimit(), 5);
    EXPECT_FALSE(cache().lookupCapability(QStringLiteral("coupon_check")));

    cache().clearPanelCache();
    EXPECT_TRUE(heldUser->empty());
    EXPECT_TRUE(heldInvite->empty());
    EXPECT_EQ(*heldSubscription, panel::SubscriptionInfo{});
    EXPECT_FALSE(cache().userInfo());
    EXPECT_FALSE(cache().inviteData());
    EXPECT_TRUE(cache().isSubscriptionInfoStale());
    EXPECT_FALSE(cache().devices());
    EXPECT_FALSE(cache().deviceLimit());
    EXPECT_TRUE(cache().lookupCapability(QStringLiteral("coupon_check")));
    EXPECT_EQ(cache().cachedAirportConfig(), (Json{{"airport_id", "A"}}));
    ASSERT_TRUE(cache().freshNotices());
    EXPECT_EQ(cache().freshNotices()->at(0).title, "Hello");
}

TEST_F(PanelDataCacheTest, CapabilitiesAreTrueUntilAMapArrivesThenOnlyWhatItGrants)
{
    EXPECT_TRUE(cache().lookupCapability(QStringLiteral("coupon_check")));
    cache().storeCapabilities(Json{{"change_pwd", true}, {"order_cancel", false}, {"coupon_check", "yes"}, {"_v", 2}});
    EXPECT_TRUE(cache().lookupCapability(QStringLiteral("change_pwd")));
    EXPECT_FALSE(cache().lookupCapability(QStringLiteral("order_cancel")));
    EXPECT_FALSE(cache().lookupCapability(QStringLiteral("coupon_check"))); // not a boolean
    EXPECT_FALSE(cache().lookupCapability(QStringLiteral("send_verify")));  // missing

    // A version that is not an integer fails the call, after the map was stored.
    EXPECT_THROW(cache().storeCapabilities(Json{{"send_verify", true}, {"_v", "2"}}), panel::RecordReadError);
    EXPECT_TRUE(cache().lookupCapability(QStringLiteral("send_verify")));
    EXPECT_FALSE(cache().lookupCapability(QStringLiteral("change_pwd")));
}

} // namespace
} // namespace solvane::test
