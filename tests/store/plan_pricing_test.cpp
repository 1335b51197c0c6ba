// Prices, periods and traffic texts of the plan pages, and the lenient plan reading.
#include "l10n/app_locale.h"
#include "panel/json_record_reader.h"
#include "store/payment_link.h"
#include "store/payment_method.h"
#include "store/plan_pricing.h"

#include <gtest/gtest.h>

#include <limits>

namespace solvane::store {
namespace {

using panel::Plan;
using util::Json;

// Checks, mostly through tables of input and expected text, how plan prices, periods, traffic and
// features are worded, and how plans, payment methods and payment answers are read. Amounts are
// whole cents, so 2990 reads as ¥29.90. planWith() sends its prices through the strict panel
// reader, so the pricing cases work on plans read from JSON, and a price that is not named stays
// unset. The later tests set that strict reader against the lenient one, which keeps part of a
// plan the strict one refuses.
Plan planWith(std::initializer_list<std::pair<const char *, qint64>> prices)
{
    Json map{{"id", 1}, {"name", "P"}};
    for (const auto &[key, cents] : prices)
        map[key] = cents;
    return panel::planFromJson(map);
}

TEST(PlanPricingTest, PeriodsAndLowestPrice)
{
    struct Case {
        const char *label;
        Plan plan;
        QStringList periods;
        QString cardText;
    };
    // The periods come in a fixed order, whatever order the prices are given in: the row that
    // names three years first still expects two years first. The card shows the first period on
    // offer, so 100 cents a year beats a cheaper one-time 50. A price of 0 or less counts as not
    // offered, and a plan with nothing on offer falls back to ¥0/月.
    const Case cases[] = {
        {"month and year", planWith({{"month_price", 3000}, {"year_price", 30000}}), {"month_price", "year_price"},
         "¥30/月"},
        {"fractional month", planWith({{"month_price", 2990}}), {"month_price"}, "¥29.90/月"},
        {"month not above 0, quarter", planWith({{"month_price", 0}, {"quarter_price", 8000}}), {"quarter_price"},
         "¥80/季"},
        {"first offered wins, not cheapest", planWith({{"year_price", 100}, {"onetime_price", 50}}),
         {"year_price", "onetime_price"}, "¥1/年"},
        {"one-time only", planWith({{"onetime_price", 29900}}), {"onetime_price"}, "¥299/一次性"},
        {"two years only", planWith({{"two_year_price", 48000}}), {"two_year_price"}, "¥480/两年"},
        {"three years only", planWith({{"three_year_price", 60050}}), {"three_year_price"}, "¥600.50/三年"},
        {"two and three years", planWith({{"three_year_price", 600}, {"two_year_price", 480}}),
         {"two_year_price", "three_year_price"}, "¥4.80/两年"},
        {"no price", planWith({}), {}, "¥0/月"},
        {"negative prices", planWith({{"month_price", -5}, {"half_year_price", -1}}), {}, "¥0/月"},
    };
    for (const Case &c : cases) {
        // Adds the row's label to a failure message, which would otherwise not tell which case
        // failed.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(availablePeriods(c.plan), c.periods);
        EXPECT_EQ(lowestPriceText(c.plan), c.cardText);
    }
    const Plan plan = planWith({{"half_year_price", 1500}});
    // An unset price and an unknown period both give 0, so a caller cannot tell them apart by the
    // price. An unknown period keeps its key as its label.
    EXPECT_EQ(priceForPeriod(plan, "half_year_price"), 1500);
    EXPECT_EQ(priceForPeriod(plan, "month_price"), 0);
    EXPECT_EQ(priceForPeriod(plan, "weekly"), 0);
    EXPECT_EQ(periodLabel("half_year_price"), "半年付");
    EXPECT_EQ(periodLabel("two_year_price"), "两年付");
    EXPECT_EQ(periodLabel("weekly"), "weekly");
}

TEST(PlanPricingTest, MoneyAndTrafficTexts)
{
    // Plan prices drop the decimals when the amount is whole yuan, so 3000 is "30" and 2990 is
    // "29.90". formatAmount() below keeps two decimals in each row.
    const std::pair<qint64, const char *> planPrices[] = {{3000, "30"}, {2990, "29.90"}, {0, "0"}, {1, "0.01"}};
    for (const auto &[cents, text] : planPrices)
        EXPECT_EQ(formatPlanPrice(cents), text) << cents;
    // The extremes of a 64-bit amount too: the most negative one has no
    // positive counterpart.
    const std::pair<qint64, const char *> amounts[] = {{1250, "12.50"},
                                                       {0, "0.00"},
                                                       {740, "7.40"},
                                                       {-740, "-7.40"},
                                                       {-5, "-0.05"},
                                                       {std::numeric_limits<qint64>::min(), "-92233720368547758.08"},
                                                       {std::numeric_limits<qint64>::max(), "92233720368547758.07"}};
    for (const auto &[cents, text] : amounts)
        EXPECT_EQ(formatAmount(cents), text) << cents;
    // The plan formatter has to get through the most negative amount too. Its last two digits are
    // 08, so it takes the form with decimals.
    EXPECT_EQ(formatPlanPrice(std::numeric_limits<qint64>::min()), "-92233720368547758.08");
    EXPECT_EQ(yuanAmount(1250), "¥12.50");
    // A missing amount must stay distinguishable from a balance of zero, which would read as a
    // real figure.
    EXPECT_EQ(yuanAmount(std::nullopt), "--");
    // The unit changes at 1024 GB, not 1000: 1023 stays in GB, and 1536 / 1024 gives 1.5 TB. A
    // whole number of TB has no decimal, and a negative amount is shown as 0 GB.
    const std::pair<qint64, const char *> traffic[] = {
        {0, "0 GB"}, {-3, "0 GB"}, {100, "100 GB"}, {1023, "1023 GB"}, {1024, "1 TB"}, {1536, "1.5 TB"}};
    for (const auto &[gb, text] : traffic)
        EXPECT_EQ(formatTrafficGB(gb), text) << gb;
    // This form takes fractions of a GB and shows less than 1 GB in MB: 0.5 * 1024 is 512MB. From
    // 1 GB on it keeps one decimal, even for whole numbers.
    const std::pair<double, const char *> compact[] = {
        {0.5, "512MB"}, {0, "0MB"}, {1, "1.0GB"}, {37.5, "37.5GB"}, {1024, "1.0TB"}, {2048, "2.0TB"}};
    for (const auto &[gb, text] : compact)
        EXPECT_EQ(formatTrafficAmountCompact(gb), text) << gb;
}

TEST(PlanPricingTest, FeatureSummary)
{
    const QString fallback = l10n::appL10n().globalPremiumNodes();
    // At most two features are joined, so "C" is missing from the first row. A number under
    // "feature" is taken as text, but a bare 7 is skipped without using up a place, which is why
    // "C" follows 5. Content that is not a JSON array gives the fallback.
    const std::pair<std::optional<QString>, QString> cases[] = {
        {R"([{"feature": "A"}, "B", "C"])", "A · B"},
        {R"([{"feature": ""}, {"x": 1}])", fallback},
        {R"(["", "B"])", " · B"},
        {R"([{"feature": 5}, 7, "C"])", "5 · C"},
        {"not json", fallback},
        {"[]", fallback},
        {R"({"feature": "A"})", fallback},
        {"", fallback},
        {std::nullopt, fallback},
    };
    for (const auto &[content, summary] : cases) {
        Plan plan;
        plan.content = content;
        EXPECT_EQ(planFeatureSummary(plan, l10n::appL10n()), summary) << content.value_or("(none)").toStdString();
    }
}

TEST(PlanPricingTest, LenientReading)
{
    // The strict reader refuses the two-year text; the lenient one keeps the rest.
    const Json twoYearText{{"id", 3}, {"name", "Pro"}, {"month_price", 990}, {"two_year_price", "x"},
                           {"three_year_price", 5000}, {"onetime_price", 100}};
    EXPECT_THROW(panel::planFromJson(twoYearText), panel::RecordReadError);
    // Once the strict read has failed, both multi-year prices are dropped, even the three-year
    // 5000 that was readable by itself. The second argument decides whether the one-time price is
    // kept.
    const Plan kept = parsePlanLenient(twoYearText, true);
    EXPECT_EQ(kept.id, 3);
    EXPECT_EQ(kept.monthPrice, 990);
    EXPECT_EQ(kept.twoYearPrice, std::nullopt);
    EXPECT_EQ(kept.threeYearPrice, std::nullopt);
    EXPECT_EQ(kept.onetimePrice, 100);
    EXPECT_EQ(parsePlanLenient(twoYearText, false).onetimePrice, std::nullopt);
    // Without a name the lenient plan has an empty one.
    EXPECT_EQ(parsePlanLenient(Json{{"id", 4}, {"reset_price", "x"}}, false).name, "");
    // A strict read that succeeds is taken as it is, multi-year prices included.
    EXPECT_EQ(parsePlanLenient(Json{{"id", 5}, {"two_year_price", 48000}}, false).twoYearPrice, 48000);

    // Leniency does not extend to the id: a text in its place still throws, even one that looks
    // like a number.
    EXPECT_THROW(parsePlanLenient(Json{{"id", "3"}}, true), panel::RecordReadError);
    // One plan with an unreadable monthly price fails the whole list; the good plan before it is
    // not returned alone.
    EXPECT_THROW(parsePlansLenient({Json{{"id", 1}}, Json{{"id", 2}, {"month_price", "nine"}}}, true),
                 panel::RecordReadError);
    // A price sent as the text of a number is that number.
    EXPECT_EQ(parsePlanLenient(Json{{"id", 6}, {"month_price", "990"}, {"two_year_price", "x"}}, false).monthPrice, 990);
}

TEST(PaymentAnswerTest, OnlyHttpLinksWithAHostAreLinks)
{
    const std::pair<const char *, PaymentAnswer> cases[] = {
        {"", PaymentAnswer::paid},
        {"https://pay.fake.example/checkout/T1?method=1", PaymentAnswer::link},
        {"http://127.0.0.1:8080/pay", PaymentAnswer::link},
        {"payapp://x", PaymentAnswer::unopenable},
        {"httpx://x", PaymentAnswer::unopenable},
        {"javascript:alert(1)", PaymentAnswer::unopenable},
        {"http:x", PaymentAnswer::unopenable},
        {"https:///no-host", PaymentAnswer::unopenable},
        {"https://bad host/", PaymentAnswer::unopenable},
        {"ok", PaymentAnswer::unopenable},
    };
    for (const auto &[answer, kind] : cases)
        EXPECT_EQ(classifyPaymentAnswer(answer), kind) << answer;
}

TEST(PaymentMethodTest, ReadsIdAndName)
{
    // The payment and icon fields are accepted but not part of the result, and a null icon is no
    // error.
    EXPECT_EQ(parsePaymentMethod(Json{{"id", 2}, {"name", "Card"}, {"payment", "stripe"}, {"icon", nullptr}}),
              (PaymentMethod{2, "Card"}));
    EXPECT_EQ(parsePaymentMethod(Json::object()), (PaymentMethod{0, ""}));
    // Fields that are not kept are still checked for their type: a number as payment or a boolean
    // as icon refuses the whole record.
    for (const Json &bad : {Json{{"id", "2"}}, Json{{"name", 1}}, Json{{"payment", 1}}, Json{{"icon", true}}})
        EXPECT_THROW(parsePaymentMethod(bad), panel::RecordReadError) << bad.dump();
}

} // namespace
} // namespace solvane::store
