// Reading the panel's records and normalising its item lists.
#include "panel/json_record_reader.h"
#include "panel/money_cents.h"
#include "panel/panel_items.h"
#include "panel/panel_records.h"

#include <gtest/gtest.h>

#include <limits>

namespace solvane::test {
namespace {

using namespace panel;
using util::Json;

// A record missing its preferred key falls back to an alternate name, and a null or absent field
// takes the default of a fresh UserInfo instead of failing.
TEST(PanelRecordsTest, UserInfoDefaultsAndAlternateKeys)
{
    // Only email and total are set here, so the comparison of whole objects also proves that every
    // other compared field kept its default.
    UserInfo expected;
    expected.email = QStringLiteral("a@example.com");
    expected.total = 1073741824;
    EXPECT_EQ(userInfoFromJson(Json{{"email", "a@example.com"}, {"transfer_enable", 1073741824}}), expected);

    // Both names for the quota are present and total wins, giving 5 and not 9. The numeric uuid 42
    // is read as the text "42", and the null email becomes an empty string.
    const UserInfo info = userInfoFromJson(Json{{"total", 5},           {"transfer_enable", 9}, {"expired_at", 1700000000},
                                                {"balance", 1250},      {"plan_id", 2},         {"uuid", 42},
                                                {"avatar_url", nullptr}, {"email", nullptr}});
    EXPECT_EQ(info.total, 5);
    EXPECT_EQ(info.expires, 1700000000);
    EXPECT_EQ(info.balance, 1250);
    EXPECT_EQ(info.planId, 2);
    EXPECT_EQ(info.uuid, "42");
    EXPECT_EQ(info.email, "");
    // An empty object is a valid record: no key is mandatory for reading user info.
    EXPECT_EQ(userInfoFromJson(Json::object()), UserInfo{});
}

TEST(PanelRecordsTest, SubscriptionInfoReadsTrafficUnderEitherName)
{
    // The short and long traffic names may be mixed in one record. When both are there the long
    // one wins, so download is 20 although d says 99, while upload comes from u alone.
    const SubscriptionInfo info = subscriptionInfoFromJson(
        Json{{"u", 10}, {"download", 20}, {"d", 99}, {"transfer_enable", 300}, {"expires", 1800000000},
             {"plan_name", "Pro"}, {"plan_id", 2}, {"email", "a@example.com"}});
    EXPECT_EQ(info.upload, 10);
    EXPECT_EQ(info.download, 20);
    EXPECT_EQ(info.total, 300);
    EXPECT_EQ(info.expires, 1800000000);
    EXPECT_EQ(info.planName, "Pro");
    // Without a skein key the configuration is absent, which callers can tell apart from an empty
    // text.
    EXPECT_FALSE(info.skeinConfig);
    // The plan key goes before plan_name, hence "Max" and not "Pro".
    EXPECT_EQ(subscriptionInfoFromJson(Json{{"plan", "Max"}, {"plan_name", "Pro"}}).planName, "Max");

    // A text value is trimmed before it is returned.
    EXPECT_EQ(skeinConfigFromUserSub(Json{{"skein", "  {\"a\":1}  "}}), "{\"a\":1}");
    // A null under skein does not end the search: the next key is tried, and an object found there
    // is returned as compact JSON text.
    EXPECT_EQ(skeinConfigFromUserSub(Json{{"skein", nullptr}, {"skein_config_json", Json{{"a", 1}}}}), "{\"a\":1}");
    // A text of blanks only counts as no configuration, just as a record with neither key does.
    EXPECT_FALSE(skeinConfigFromUserSub(Json{{"skein", "   "}}));
    EXPECT_FALSE(skeinConfigFromUserSub(Json{{"raw", "x"}}));
}

TEST(PanelRecordsTest, AValueOfAnotherTypeFailsTheWholeRecord)
{
    using Reader = void (*)(const Json &);
    // The readers return different types, so each is wrapped in a lambda that drops the result.
    // Lambdas without captures convert to the plain function pointer the table needs.
    const Reader user = [](const Json &map) { userInfoFromJson(map); };
    const Reader subscription = [](const Json &map) { subscriptionInfoFromJson(map); };
    const Reader plan = [](const Json &map) { planFromJson(map); };
    const Reader notice = [](const Json &map) { noticeFromJson(map); };
    // Unlike null or a missing key, a value of the wrong type is never replaced by a default.
    // Conversions are narrow too: total refuses the text "1024" and a notice id refuses "1", true
    // is no integer for the reset method, and an array is no record at all.
    const std::pair<Reader, const char *> cases[] = {
        {user, R"({"email": 5})"},
        {user, R"({"balance": 12.5})"},
        {user, R"({"avatar_url": 1})"},
        {user, R"({"total": "1024"})"},
        {subscription, R"({"plan": {"id": 2}})"},
        {subscription, R"({"u": "10"})"},
        {plan, R"({"month_price": 9.9})"},
        {plan, R"({"name": 1})"},
        {plan, R"({"reset_price": "five"})"},
        {plan, R"({"reset_traffic_method": true})"},
        {notice, R"({"id": "1"})"},
        {notice, R"([])"},
    };
    for (const auto &[read, text] : cases)
        EXPECT_THROW(read(Json::parse(text)), RecordReadError) << text;
}

// Money from the panel: whole cents, a text holding them read as that number,
// and nothing beyond 10^13 cents, so that no sum or difference overflows.
TEST(PanelRecordsTest, MoneyInRecordsIsBoundedWholeCents)
{
    struct Case {
        const char *value; // JSON
        std::optional<qint64> cents; // none: the record is refused
    };
    // The limit is inclusive on both sides: 10000000000000 passes and one cent more is refused.
    // Text follows the same rule after trimming, so " -250 " gives -250, while empty text and
    // fractions are refused and not rounded.
    const Case cases[] = {
        {"1999", 1999},
        {R"("1999")", 1999},
        {R"(" -250 ")", -250},
        {"10000000000000", MoneyCents::kMaxAbsCents},
        {"-10000000000000", -MoneyCents::kMaxAbsCents},
        {"10000000000001", std::nullopt},
        {"10000000000000000000", std::nullopt},   // 10^19, beyond a signed 64-bit integer
        {"-9223372036854775808", std::nullopt},   // the smallest one
        {R"("99999999999999999999")", std::nullopt},
        {"1e19", std::nullopt},
        {"19.99", std::nullopt},
        {R"("19.99")", std::nullopt},
        {R"("abc")", std::nullopt},
        {R"("")", std::nullopt},
        {"true", std::nullopt},
    };
    // Each value goes through a user's balance and a plan's month_price, so the two readers cannot
    // drift apart in what they accept as money.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        const Json value = Json::parse(c.value);
        const Json user{{"balance", value}};
        const Json plan{{"month_price", value}};
        if (c.cents) {
            EXPECT_EQ(userInfoFromJson(user).balance, *c.cents);
            EXPECT_EQ(planFromJson(plan).monthPrice, *c.cents);
        } else {
            // An amount that is refused takes the whole record with it; it must not turn into zero
            // or an absent price.
            EXPECT_THROW(userInfoFromJson(user), RecordReadError);
            EXPECT_THROW(planFromJson(plan), RecordReadError);
        }
    }
}

// The loose reading of normalised maps (order totals): reals are rounded to
// whole cents, numeric text is a number, and what is out of range or no
// number is none, never a wrapped value.
TEST(PanelRecordsTest, LooseAmountsAndTheirDifferences)
{
    struct Case {
        const char *value; // JSON
        std::optional<qint64> cents;
    };
    // Rounding goes to the nearest cent: 1999.4 gives 1999 and " 19.5 " gives 20. Text may use an
    // exponent, so "1e3" is 1000, but "inf" and "nan" are refused although number parsers often
    // take them. The real -1e13 lies exactly on the limit and is kept.
    const Case cases[] = {
        {"1999", 1999},          {R"("1999")", 1999},     {"1999.4", 1999},        {R"(" 19.5 ")", 20},
        {R"("1e3")", 1000},      {"-1e13", -MoneyCents::kMaxAbsCents},             {"1e19", std::nullopt},
        {"-1e19", std::nullopt}, {"10000000000000000000", std::nullopt},          {R"("inf")", std::nullopt},
        {R"("nan")", std::nullopt}, {R"("¥19.99")", std::nullopt},                {"null", std::nullopt},
        {"[1]", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MoneyCents::fromJson(Json::parse(c.value)), c.cents) << c.value;

    // Subtracting -1 from the largest 64-bit value, or 1 from the smallest, would overflow, which
    // is undefined for signed integers in C++. Such pairs must give none.
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    // The result is bounded as well as the operands: 10^13 minus -10^13 is 2 * 10^13 and gives
    // none, though both inputs are allowed. A negative result within the limit, such as 990 - 1250
    // = -260, is a proper answer.
    const std::tuple<qint64, qint64, std::optional<qint64>> differences[] = {
        {3000, 1250, 1750},
        {990, 1250, -260},
        {kMax, -1, std::nullopt},
        {kMin, 1, std::nullopt},
        {MoneyCents::kMaxAbsCents, -MoneyCents::kMaxAbsCents, std::nullopt},
        {MoneyCents::kMaxAbsCents, 0, MoneyCents::kMaxAbsCents},
    };
    for (const auto &[a, b, difference] : differences)
        EXPECT_EQ(MoneyCents::difference(a, b), difference) << a << " - " << b;
}

TEST(PanelRecordsTest, PlansAreNormalisedFromEitherPanelsKeys)
{
    // Short and long price names are mixed on purpose. Where both exist the long one wins, so
    // quarter_price stays 2700 and the 1 under quarter is ignored.
    const Json map = normalizePlanItem(Json{{"id", 2}, {"month", 1000}, {"quarter_price", 2700}, {"quarter", 1},
                                            {"onetime", 29900}, {"transfer", 500}, {"reset", 300}, {"group", 1}});
    EXPECT_EQ(map["month_price"], 1000);
    EXPECT_EQ(map["quarter_price"], 2700);
    EXPECT_EQ(map["onetime_price"], 29900);
    EXPECT_EQ(map["transfer_enable"], 500);
    EXPECT_EQ(map["reset_price"], 300);
    // A field the panel did not send is still written, as null. The key is looked up first because
    // indexing a const object requires that the key exists.
    EXPECT_TRUE(map.contains("name") && map["name"].is_null());
    EXPECT_TRUE(map["year_price"].is_null());
    // The traffic allowance is the exception to the null rule: it becomes 0 when absent.
    EXPECT_EQ(normalizePlanItem(Json::object())["transfer_enable"], 0);

    // The normalised map is what planFromJson reads next. The null name turns into "Plan", while a
    // null price or content stays an empty optional, so a missing yearly price is not mistaken for
    // a free one.
    const Plan plan = planFromJson(map);
    EXPECT_EQ(plan.name, "Plan");
    EXPECT_EQ(plan.monthPrice, 1000);
    EXPECT_EQ(plan.transferEnable, 500);
    EXPECT_FALSE(plan.yearPrice);
    EXPECT_FALSE(plan.content);
}

TEST(PanelRecordsTest, OrdersAreNormalisedWithTheirStatusAsAnInteger)
{
    // Camel-case keys are mapped to snake case, the status word becomes its number, and a bare
    // plan_name is wrapped into an object so that readers find the plan in one shape only.
    const Json order = normalizeOrderItem(
        Json{{"tradeNo", "T1"}, {"amount", 990}, {"status", "completed"}, {"plan_name", "Pro"}, {"paidAt", 5}});
    EXPECT_EQ(order["trade_no"], "T1");
    EXPECT_EQ(order["total_amount"], 990);
    EXPECT_EQ(order["status"], 3);
    EXPECT_EQ(order["plan"], (Json{{"name", "Pro"}}));
    EXPECT_EQ(order["paid_at"], 5);
    EXPECT_TRUE(order["period"].is_null() && order["created_at"].is_null());

    // A plan that is not an object is discarded, and with no plan_name to build one from the
    // result is null. The trade number and the amount fall back to "" and 0 instead.
    const Json bare = normalizeOrderItem(Json{{"plan", "not an object"}});
    EXPECT_EQ(bare["trade_no"], "");
    EXPECT_EQ(bare["total_amount"], 0);
    EXPECT_TRUE(bare["plan"].is_null());
    // A real plan object is kept as it is; plan_name is used only when there is none.
    EXPECT_EQ(normalizeOrderItem(Json{{"plan", {{"id", 1}}}, {"plan_name", "x"}})["plan"], (Json{{"id", 1}}));

    // Words are matched with their case, so "Completed" is unknown and gives 0. Numeric text and
    // integers pass through even when no word stands for them, like 7, but the real 2.0 gives 0
    // and not 2.
    const std::pair<Json, qint64> statuses[] = {
        {"pending", 0}, {"processing", 1}, {"cancelled", 2}, {"completed", 3}, {"discounted", 4},
        {"Completed", 0}, {"2", 2}, {"x", 0}, {7, 7}, {nullptr, 0}, {2.0, 0},
    };
    for (const auto &[value, expected] : statuses)
        EXPECT_EQ(orderStatusValue(value), expected) << value.dump();
}

TEST(PanelRecordsTest, ItemListsFailWholeOnANonObjectElement)
{
    // A missing list, or an items value that is not a list, reads as no items and raises nothing.
    EXPECT_TRUE(normalizeItems(Json{{"items", "none"}}, normalizeNoticeItem).isEmpty());
    EXPECT_TRUE(normalizeItems(Json::object(), normalizeNoticeItem).isEmpty());
    const QList<Json> notices = normalizeItems(Json{{"items", {{{"id", 1}, {"createdAt", 5}}}}}, normalizeNoticeItem);
    ASSERT_EQ(notices.size(), 1);
    // All five keys are present after normalising, with null for those the panel left out.
    EXPECT_EQ(notices[0], (Json{{"id", 1}, {"title", nullptr}, {"content", nullptr}, {"created_at", 5}, {"updated_at", nullptr}}));
    // One bad element fails the list even though the first is fine: a shortened list would hide
    // the fault.
    EXPECT_THROW(normalizeItems(Json{{"items", {{{"id", 1}}, 2}}}, normalizePlanItem), RecordReadError);
}

TEST(PanelRecordsTest, NoticeTimesFromSecondsOrIsoText)
{
    const auto local = [](qint64 seconds) { return std::optional(QDateTime::fromSecsSinceEpoch(seconds)); };
    // Zero, negative and fractional numbers are no times. 253402300799 is the last second of the
    // year 9999 in UTC. The +08:00 text lies 28800 seconds before the same clock time with Z, and
    // a text without a zone is taken as local time.
    const std::pair<Json, std::optional<QDateTime>> cases[] = {
        {1714550400, local(1714550400)},
        {"1714550400", local(1714550400)},
        {253402300799LL, local(253402300799LL)}, // the last second as an integer
        {"253402300799", std::nullopt},          // but not as text
        {253402300800LL, std::nullopt},
        {0, std::nullopt},
        {-5, std::nullopt},
        {"2024-05-01T10:00:00Z", QDateTime::fromSecsSinceEpoch(1714557600)},
        {"2024-05-01T10:00:00+08:00", QDateTime::fromSecsSinceEpoch(1714528800)},
        {"2024-05-01 10:00:00", QDateTime(QDate(2024, 5, 1), QTime(10, 0))},
        {"soon", std::nullopt},
        {"", std::nullopt},
        {1.5, std::nullopt},
        {true, std::nullopt},
    };
    for (const auto &[value, expected] : cases) {
        const std::optional<QDateTime> parsed = parseNoticeTime(value);
        // This must be an ASSERT, because the comparison below dereferences expected and relies on
        // both sides holding a value.
        ASSERT_EQ(parsed.has_value(), expected.has_value()) << value.dump();
        if (parsed) {
            // Comparing milliseconds since the epoch compares instants alone. The time spec is
            // left out here and checked after the loop.
            EXPECT_EQ(parsed->toMSecsSinceEpoch(), expected->toMSecsSinceEpoch()) << value.dump();
        }
    }
    // ISO text ending in Z keeps UTC, while plain seconds give a local time; code that formats the
    // result for display depends on this.
    EXPECT_EQ(parseNoticeTime("2024-05-01T10:00:00Z")->timeSpec(), Qt::UTC);
    EXPECT_EQ(parseNoticeTime(1714550400)->timeSpec(), Qt::LocalTime);

    // The path a notice takes is normalising first, then reading. The numeric title 5 ends as the
    // text "5", and createdAt arrives through created_at.
    const Notice notice = noticeFromJson(normalizeNoticeItem(Json{{"title", 5}, {"content", "Hi"}, {"createdAt", 1714550400}}));
    EXPECT_EQ(notice.title, "5");
    EXPECT_EQ(notice.content, "Hi");
    EXPECT_EQ(notice.createdAt, local(1714550400));
}

} // namespace
} // namespace solvane::test
