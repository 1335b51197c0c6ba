// The checkout against the fake panel: coupon, balance payment, payment
// methods, and payment answers that are not links.
#include "store_test_env.h"

#include "l10n/app_locale.h"
#include "panel/panel_api.h"
#include "panel/panel_data_cache.h"
#include "store/payment_method_dialog.h"
#include "store/plan_pricing.h"
#include "store/store_dialogs.h"
#include "store/v2board_order_screen.h"
#include "ui/dialog_route.h"

#include <QLineEdit>

namespace solvane::test {
namespace {

using util::Json;

class CheckoutTest : public StoreEnvironment {
protected:
    // A plan of the fake's store, read as the plan store reads it.
    panel::Plan fakePlan(const QString &name)
    {
        // The list is fetched anew on each call, and runTask() blocks until the answer is there,
        // so a test gets the plan as a plain value.
        for (const panel::Plan &plan : store::parsePlansLenient(runTask(panel::panelApi().fetchPlans()), false))
            if (plan.name == name)
                return plan;
        // The function returns a value, where a fatal assertion is not allowed, so the failure is
        // recorded and the test goes on with an empty plan.
        ADD_FAILURE() << "no plan " << name.toStdString();
        return {};
    }

    store::V2BoardOrderScreen *openCheckout(const QString &planName)
    {
        auto *screen = host(new store::V2BoardOrderScreen(fakePlan(planName), [this] { ++paid; }, true));
        // The checkout chooses between balance and payment methods by the balance, so tests start
        // only after it has loaded. A test whose balance never loads has to build its own screen.
        EXPECT_TRUE(waitUntil([&] { return screen->state().balanceCents.has_value(); }));
        return screen;
    }

    // Submits and waits until the submit has ended or a dialog waits for the user.
    void submit(store::V2BoardOrderScreen *screen)
    {
        screen->submit();
        // A closing dialog can still be the topmost one for a moment, so it is not taken for one
        // that waits for the user. A submit that stops without a dialog is recognised by
        // processing going back to false.
        waitUntil([&] {
            auto *route = ui::DialogRoute::topmost(window.get());
            return (route && !route->isClosing()) || !screen->state().processing;
        });
    }

    // Links can leave by two ways, the launcher and the xdg-open command. This lists the second,
    // so tests check both.
    std::vector<std::string> openerCalls() const { return commands->calls(QStringLiteral("xdg-open")); }

    int paid = 0;
};

TEST_F(CheckoutTest, BalanceCoversBasicWithACoupon)
{
    auto *screen = openCheckout(QStringLiteral("Basic"));
    // Amounts are in cents: the fake's balance of 1250 covers the price of 990, so no payment
    // method is asked for.
    EXPECT_EQ(*screen->state().balanceCents, 1250);
    EXPECT_TRUE(screen->balanceCovers());
    EXPECT_TRUE(showsText(screen, QStringLiteral("余额支付")));
    EXPECT_TRUE(showsText(screen, QStringLiteral("¥9.90")));
    // The blanks are there to be trimmed; the check and the order below both carry plain SAVE10.
    screen->couponField()->setText(QStringLiteral("  SAVE10 "));
    submit(screen);

    ui::DialogRoute *success = awaitDialog();
    ASSERT_NE(success, nullptr);
    EXPECT_NE(qobject_cast<store::MessageDialog *>(success->body()), nullptr);
    EXPECT_TRUE(showsText(success, QStringLiteral("支付成功，套餐已生效")));
    EXPECT_EQ(paramsOf("coupon.check"), (QList<Json>{{{"code", "SAVE10"}, {"pid", 1}}}));
    const QList<Json> orders = paramsOf("plan.order");
    ASSERT_EQ(orders.size(), 1);
    EXPECT_EQ(orders[0], (Json{{"pid", 1}, {"period", "month_price"}, {"coupon", "SAVE10"}}));
    // A payment from the balance is sent with -1 as its method, where the choice of Alipay in the
    // Pro test sends 1.
    EXPECT_EQ(paramsOf("plan.pay"), (QList<Json>{{{"oid", "T101"}, {"mid", -1}}}));
    EXPECT_EQ(paid, 0) << "onPaid waits for the dialog";

    // Confirming the dialog is what triggers onPaid, so the counter moves only after this tap.
    ASSERT_TRUE(tap(success, l10n::appL10n().confirm()));
    EXPECT_TRUE(waitUntil([&] { return paid == 1; }));
    // The fake took the chosen period's price from the balance.
    EXPECT_EQ(runTask(panel::panelApi().requestUserInfo())["balance"], 1250 - 990);
    EXPECT_TRUE(launcher.opened().isEmpty());
}

// The balance as the panel sends it: a text holding a number is that number;
// one that cannot be read, or is beyond any real balance, counts as not
// loaded, so nothing is paid from it.
TEST_F(CheckoutTest, TheBalanceIsReadAsANumberWithinBounds)
{
    struct Case {
        // Kept as JSON text so that a row can tell the string "1999" from a number. The two huge
        // values do not fit in 64 bits, whose limit is about 9.2e18.
        const char *balance; // JSON
        std::optional<qint64> cents;
    };
    const Case cases[] = {
        {R"("1999")", 1999},
        {"10000000000000000000", std::nullopt},
        {"-1e19", std::nullopt},
        {R"("lots")", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.balance);
        LogCapture log;
        replyOnce("user.info", {{"c", 0}, {"d", {{"email", "user@fake.example"}, {"balance", Json::parse(c.balance)}}}});
        // Built here and not through openCheckout(), which waits for a balance that three of these
        // rows never get.
        auto *screen = host(new store::V2BoardOrderScreen(fakePlan(QStringLiteral("Basic")), [] {}, true));
        // Either a balance or the logged error ends the wait, so the rows that must not load
        // finish quickly too.
        ASSERT_TRUE(waitUntil([&] {
            return screen->state().balanceCents.has_value() || log.contains("[V2BoardOrderScreen] Load data error: ");
        }));
        EXPECT_EQ(screen->state().balanceCents, c.cents);
        EXPECT_EQ(screen->balanceCovers(), c.cents.has_value());
        EXPECT_TRUE(showsText(screen, c.cents ? QStringLiteral("余额支付") : QStringLiteral("选择支付")));
        // The amount due is not cut off at zero: 1999 cents give 990 - 1999 = -1009. Without a
        // readable balance the full 990 stays due.
        EXPECT_EQ(screen->dueCents(), 990 - c.cents.value_or(0));
        // The screen is removed before the next row, which builds its own with another answer.
        delete screen;
    }
}

TEST_F(CheckoutTest, RejectedCouponCreatesNoOrder)
{
    auto *screen = openCheckout(QStringLiteral("Basic"));
    screen->couponField()->setText(QStringLiteral("BAD"));
    submit(screen);
    EXPECT_EQ(screen->state().statusText, "优惠券无效: EncryptedHttpException(400): 优惠券无效");
    EXPECT_TRUE(screen->state().statusIsError);
    EXPECT_TRUE(showsText(screen, *screen->state().statusText));
    // The coupon is checked before the order is made, so its refusal ends the submit with nothing
    // created on the panel.
    EXPECT_TRUE(paramsOf("plan.order").isEmpty());
    EXPECT_EQ(paid, 0);

    // A coupon of blanks is no coupon: no check, and the order carries none.
    screen->couponField()->setText(QStringLiteral("   "));
    // The rejected coupon's check is still recorded, and it would make the next expectation fail.
    panel.clearRequests();
    submit(screen);
    EXPECT_TRUE(paramsOf("coupon.check").isEmpty());
    // The whole object is compared, so an order with an empty coupon entry would not pass.
    EXPECT_EQ(paramsOf("plan.order"), (QList<Json>{{{"pid", 1}, {"period", "month_price"}}}));
}

TEST_F(CheckoutTest, ProAsksForAMethodAndOpensThePaymentPage)
{
    auto *screen = openCheckout(QStringLiteral("Pro"));
    EXPECT_FALSE(screen->balanceCovers());
    EXPECT_TRUE(showsText(screen, QStringLiteral("选择支付")));
    // The balance is used up first and the rest is due: 1990 - 1250 = 740 cents. The dialog lists
    // all three amounts.
    EXPECT_TRUE(showsText(screen, QStringLiteral("¥7.40")));
    submit(screen);

    ui::DialogRoute *methods = awaitDialog();
    ASSERT_NE(methods, nullptr);
    ASSERT_NE(qobject_cast<store::PaymentMethodDialog *>(methods->body()), nullptr);
    for (const char *amount : {"¥12.50", "¥19.90", "¥7.40"})
        EXPECT_TRUE(showsText(methods, QString::fromUtf8(amount))) << amount;
    // While the method dialog is open the screen is not processing; the payment starts only after
    // a choice.
    EXPECT_FALSE(screen->state().processing);
    ASSERT_TRUE(tap(methods, QStringLiteral("Alipay")));

    ui::DialogRoute *pending = nullptr;
    // The method dialog may still be closing when the next one opens, so the wait asks for a
    // different route. The old pointer is only compared, never followed, because its dialog may be
    // gone.
    waitUntil([&] {
        pending = ui::DialogRoute::topmost(window.get());
        return pending && pending != methods && !pending->isClosing();
    });
    ASSERT_NE(pending, nullptr);
    EXPECT_TRUE(showsText(pending, QStringLiteral("完成支付")));
    EXPECT_EQ(paramsOf("plan.pay"), (QList<Json>{{{"oid", "T101"}, {"mid", 1}}}));
    EXPECT_EQ(launcher.opened(), QList<QUrl>{QUrl("https://pay.fake.example/checkout/T101?method=1")});
    EXPECT_EQ(screen->state().statusText, "已打开支付页面");

    // An opened payment page is not yet a payment: onPaid is called only after the user says so
    // here.
    ASSERT_TRUE(tap(pending, QStringLiteral("我已支付")));
    EXPECT_TRUE(waitUntil([&] { return paid == 1; }));
}

TEST_F(CheckoutTest, MethodDialogCancelledLeavesTheOrderPending)
{
    auto *screen = openCheckout(QStringLiteral("Pro"));
    submit(screen);
    ui::DialogRoute *methods = awaitDialog();
    ASSERT_NE(methods, nullptr);
    ASSERT_TRUE(tap(methods, QStringLiteral("取消")));
    EXPECT_TRUE(waitUntil([&] { return ui::DialogRoute::topmost(window.get()) == nullptr; }));
    // Cancelling sends no payment and leaves no status text, so the screen is ready for another
    // submit.
    EXPECT_TRUE(paramsOf("plan.pay").isEmpty());
    EXPECT_EQ(screen->state().statusText, std::nullopt);
    EXPECT_FALSE(screen->state().processing);
}

// Answers that are neither empty nor an http(s) link are not payments: they
// reach no opener, never call onPaid, and the user sees them.
TEST_F(CheckoutTest, AnswersThatAreNotLinksAreShownNotOpened)
{
    struct Case {
        const char *answer;
        const char *plan; // Basic pays from the balance, Pro through a method
    };
    const Case cases[] = {
        {"payapp://x", "Basic"}, {"httpx://x", "Basic"}, {"javascript:alert(1)", "Basic"}, {"payapp://x", "Pro"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.answer) + " via " + c.plan);
        // The answer is queued for the payment request, which comes only after the submit, or for
        // Pro after the choice of a method.
        replyOnce("plan.pay", {{"c", 0}, {"d", {{"url", c.answer}}}});
        auto *screen = openCheckout(QString::fromLatin1(c.plan));
        submit(screen);
        // Only the Pro row finds a dialog here. The Basic rows pay from the balance and have
        // already ended inside submit().
        if (auto *methods = ui::DialogRoute::topmost(window.get())) {
            ASSERT_TRUE(tap(methods, QStringLiteral("Alipay")));
            // The payment starts once the closed dialog's result is delivered, on a later turn of the loop.
            waitUntil([&] { return screen->state().statusText.has_value() && !screen->state().processing; });
        }
        // The answer is repeated in the message exactly as it came, so the user can copy it.
        const QString expected = QStringLiteral("无法打开支付链接，请复制链接到浏览器打开：") + c.answer;
        EXPECT_EQ(screen->state().statusText, expected);
        EXPECT_TRUE(screen->state().statusIsError);
        EXPECT_TRUE(showsText(screen, expected));
        EXPECT_EQ(ui::DialogRoute::topmost(window.get()), nullptr) << "no success dialog";
        EXPECT_TRUE(launcher.opened().isEmpty());
        EXPECT_TRUE(openerCalls().empty());
        EXPECT_EQ(paid, 0);
        delete screen;
    }
}

// Without the coupon capability the status still shows, under the balance card.
TEST_F(CheckoutTest, AllOpenersFailingShowsTheLink)
{
    // Stored before the screen is built, so the screen opens with its coupon field hidden.
    panel::PanelDataCache::instance().storeCapabilities({{"coupon_check", false}});
    launcher.setAnswer(false);
    // With the launcher refusing and the command ending in an error, every way to open the link is
    // closed.
    commands->setState(QStringLiteral("xdg-open"), {{"exit", 4}});
    const QString link = QStringLiteral("https://pay.fake.example/checkout/T101?method=-1");
    // A balance payment is normally answered without a link; here it gets one and must take the
    // same path as any payment page.
    replyOnce("plan.pay", {{"c", 0}, {"d", {{"url", util::toStd(link)}}}});

    auto *screen = openCheckout(QStringLiteral("Basic"));
    EXPECT_FALSE(screen->couponField()->isVisible());
    submit(screen);
    EXPECT_EQ(screen->state().statusText, QStringLiteral("无法打开支付链接，请复制链接到浏览器打开：") + link);
    EXPECT_TRUE(showsText(screen, *screen->state().statusText));
    // The launcher is asked twice for the same link and the command once before the screen gives
    // up and shows the link.
    EXPECT_EQ(launcher.opened(), (QList<QUrl>{QUrl(link), QUrl(link)}));
    EXPECT_EQ(openerCalls(), std::vector<std::string>{link.toStdString()});
    EXPECT_EQ(paid, 0);

    // The system opener alone taking it counts as opened.
    commands->setState(QStringLiteral("xdg-open"), {{"exit", 0}});
    // The launcher still refuses here, so the success below can come only from the command. The
    // same screen is used again, which also shows that an earlier error does not stick.
    replyOnce("plan.pay", {{"c", 0}, {"d", {{"url", util::toStd(link)}}}});
    submit(screen);
    EXPECT_EQ(screen->state().statusText, "已跳转支付页面，请在浏览器中完成支付");
    EXPECT_FALSE(screen->state().statusIsError);
}

TEST_F(CheckoutTest, PanelErrorsWhileOrdering)
{
    auto *screen = openCheckout(QStringLiteral("Basic"));
    // An accepted order without an order number is treated as a failure, and its local exception
    // text is shown with the prefix.
    replyOnce("plan.order", {{"c", 0}, {"d", Json::object()}});
    submit(screen);
    EXPECT_EQ(screen->state().statusText, l10n::appL10n().purchaseFailed() + ": Exception: 创建订单失败");
    replyOnce("plan.order", {{"c", 409}, {"m", "存在未支付订单"}});
    submit(screen);
    // A refusal by the panel shows its message alone, without the exception name and code that a
    // refused coupon shows.
    EXPECT_EQ(screen->state().statusText, l10n::appL10n().purchaseFailed() + ": 存在未支付订单");
    EXPECT_TRUE(screen->state().statusIsError);
    EXPECT_FALSE(screen->state().processing);
}

} // namespace
} // namespace solvane::test
