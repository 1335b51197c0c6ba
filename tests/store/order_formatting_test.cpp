// What an order card shows, with times read in a UTC time zone.
#include "store/order_formatting.h"

#include <gtest/gtest.h>

#include <ctime>

namespace solvane::store {
namespace {

using util::Json;

// Sets TZ to UTC around each test, then compares order times, card texts and payable flags with
// tables of expected values. SetUp saves the old zone and TearDown puts it back, each calling
// tzset() so that the C library takes up the change. Without the fixed zone, the times made from
// Unix seconds would depend on the machine.
class OrderFormattingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedTz = qgetenv("TZ");
        qputenv("TZ", "UTC");
        tzset();
    }
    void TearDown() override
    {
        // qgetenv gives a null array for an unset variable and an empty one for an empty value;
        // isNull() keeps the two apart, so an unset TZ is unset again.
        if (m_savedTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_savedTz);
        tzset();
    }

private:
    QByteArray m_savedTz;
};

TEST_F(OrderFormattingTest, OrderTimes)
{
    // An integer is read as Unix seconds: 1700000000 is 22:13:20 and shows as 22:13. Seconds are
    // cut off, not rounded, as 10:00:59 shows. Text that is no date comes back unchanged, and null
    // becomes two dashes.
    const std::pair<Json, const char *> cases[] = {
        {Json(1700000000), "2023-11-14 22:13"},
        {Json("2024-01-05T08:30:00Z"), "2024-01-05 08:30"},
        // An offset stays as written, not converted.
        {Json("2024-01-05T08:30:00+08:00"), "2024-01-05 08:30"},
        {Json("2024-05-01 10:00:59"), "2024-05-01 10:00"},
        {Json("yesterday"), "yesterday"},
        {Json(), "--"},
        {Json(12.5), "12.5"},
        {Json(true), "true"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(formatOrderTime(value), text) << value.dump();
}

TEST_F(OrderFormattingTest, CardTexts)
{
    struct Case {
        const char *label;
        Json order;
        QString title;
        QString status;
        QString amount;
        bool payable;
    };
    // Totals are in hundredths, so 3000 gives ¥30.00, and a missing one counts as zero. The title
    // is the plan with its period, else the period, else the status label. An order is payable
    // when its status is 0 and its trade number is not empty; the number 42 will do.
    const Case cases[] = {
        {"plan and period",
         {{"trade_no", "T9"}, {"total_amount", 3000}, {"status", 0}, {"created_at", 1700000000},
          {"plan", {{"name", "Pro"}}}, {"period", "month_price"}},
         "Pro (month_price)", "待支付", "¥30.00", true},
        {"plan without period", {{"trade_no", "T9"}, {"status", 3}, {"plan", {{"name", "Pro"}}}}, "Pro ()", "已完成",
         "¥0.00", false},
        {"neither: the status stands in", {{"trade_no", ""}, {"status", 0}}, "待支付", "待支付", "¥0.00", false},
        {"period only", {{"status", 1}, {"period", "year_price"}}, "year_price", "开通中", "¥0.00", false},
        {"numeric trade number", {{"trade_no", 42}, {"status", 0}, {"total_amount", 1990}}, "待支付", "待支付",
         "¥19.90", true},
        {"unknown status", {{"status", 9}}, "订单", "订单", "¥0.00", false},
        {"cancelled, discounted", {{"status", 2}, {"period", "x"}}, "x", "已取消", "¥0.00", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const OrderCardText card = orderCardText(c.order);
        EXPECT_EQ(card.title, c.title);
        EXPECT_EQ(card.statusLabel, c.status);
        EXPECT_EQ(card.amount, c.amount);
        EXPECT_EQ(card.payable, c.payable);
    }
    EXPECT_EQ(orderCardText(Json{{"created_at", 1700000000}}).time, "2023-11-14 22:13");
    EXPECT_EQ(orderStatusLabel(4), "已折抵");
}

// The review's probes: a total sent as text is read as a number; one that
// cannot be read, or is beyond any real order, shows "--" and is not offered
// for payment.
TEST_F(OrderFormattingTest, TotalsFromThePanelAreBoundedAndAnUnreadableOneCannotBePaid)
{
    struct Case {
        const char *total; // JSON
        const char *amount;
        bool payable;
    };
    // null counts as zero and stays payable. 1e19 lies above the signed 64-bit maximum of about
    // 9.22e18; -9223372036854775808 just fits that type and is refused all the same.
    const Case cases[] = {
        {R"("1999")", "¥19.99", true},
        {"1999", "¥19.99", true},
        {"1999.0", "¥19.99", true},
        {"null", "¥0.00", true},
        {"1e19", "--", false},
        {"-1e19", "--", false},
        {"10000000000000000000", "--", false},
        {"-9223372036854775808", "--", false},
        {R"("19.99 yuan")", "--", false},
        {R"({"cents": 1999})", "--", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.total);
        // Trade number and status alone would make this order payable, so a false flag can come
        // from the total alone.
        const OrderCardText card =
            orderCardText(Json{{"trade_no", "T1"}, {"status", 0}, {"total_amount", Json::parse(c.total)}});
        EXPECT_EQ(card.amount, c.amount);
        EXPECT_EQ(card.payable, c.payable);
    }
}

} // namespace
} // namespace solvane::store
