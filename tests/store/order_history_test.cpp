// The order history against the fake panel: the list, paying a pending order
// through the method sheet, and cancelling after a confirmation.
#include "store_test_env.h"

#include "panel/panel_data_cache.h"
#include "store/order_card_delegate.h"
#include "store/order_history_page.h"
#include "store/order_list_model.h"
#include "store/order_payment_sheet.h"
#include "store/store_dialogs.h"
#include "ui/dialog_route.h"
#include "ui/dialogs.h"
#include "ui/gradient_button.h"
#include "ui/load_state_view.h"

#include <QListView>
#include <QTest>

#include <ctime>

namespace solvane::test {
namespace {

using util::Json;

class OrderHistoryTest : public StoreEnvironment {
protected:
    void SetUp() override
    {
        m_savedTz = qgetenv("TZ");
        qputenv("TZ", "UTC");
        tzset();
        StoreEnvironment::SetUp();
    }
    void TearDown() override
    {
        StoreEnvironment::TearDown();
        if (m_savedTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_savedTz);
        tzset();
    }

    store::OrderHistoryPage *openHistory()
    {
        auto *page = host(new store::OrderHistoryPage(true));
        EXPECT_TRUE(waitUntil([&] { return !page->loading(); }));
        return page;
    }

    // Clicks a card's action where the delegate painted it.
    void clickAction(store::OrderHistoryPage *page, int row, bool pay)
    {
        QListView *list = page->listView();
        ASSERT_NE(list, nullptr);
        const QRect item = list->visualRect(page->model()->index(row));
        const bool payable = page->model()->cardAt(row).payable;
        const QRect button = pay ? page->delegate()->payButtonRect(item, payable)
                                 : page->delegate()->cancelButtonRect(item, payable);
        ASSERT_FALSE(button.isEmpty());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.center());
    }

    // The route over the window other than the ones given, once there is one.
    ui::DialogRoute *awaitDialogOtherThan(QList<ui::DialogRoute *> seen)
    {
        ui::DialogRoute *route = nullptr;
        waitUntil([&] {
            route = ui::DialogRoute::topmost(window.get());
            return route && !route->isClosing() && !seen.contains(route);
        });
        return route;
    }

    // The open route whose body is a Body, once there is one (loading dialogs come and go before it).
    template<typename Body>
    ui::DialogRoute *awaitDialogOf()
    {
        ui::DialogRoute *route = nullptr;
        const bool found = waitUntil([&] {
            route = ui::DialogRoute::topmost(window.get());
            return route && !route->isClosing() && qobject_cast<Body *>(route->body());
        });
        return found ? route : nullptr;
    }

    std::size_t ordersListed() { return paramsOf("order.list").size(); }

private:
    QByteArray m_savedTz;
};

TEST_F(OrderHistoryTest, ShowsThePanelsOrders)
{
    auto *page = openHistory();
    ASSERT_EQ(page->model()->rowCount(), 2);
    const store::OrderCardText completed = page->model()->cardAt(0);
    EXPECT_EQ(completed.title, "Basic (month_price)");
    EXPECT_EQ(completed.statusLabel, "已完成");
    EXPECT_EQ(completed.time, "2024-05-01 08:00");
    EXPECT_EQ(completed.amount, "¥9.90");
    EXPECT_FALSE(completed.payable);
    const store::OrderCardText pending = page->model()->cardAt(1);
    EXPECT_EQ(pending.statusLabel, "待支付");
    EXPECT_EQ(pending.amount, "¥19.90");
    EXPECT_EQ(pending.time, "2024-05-02 08:00");
    EXPECT_TRUE(pending.payable);
    EXPECT_TRUE(page->listView()->isVisible());

    // No orders: the empty text; a failed load: the error's text form and "Retry".
    panel.command({{"cmd", "set_store"}, {"field", "orders"}, {"value", Json::array()}});
    page->reload();
    waitUntil([&] { return !page->loading(); });
    auto *empty = qobject_cast<ui::LoadStateView *>(page->body());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->state(), ui::LoadStateView::State::empty);
    EXPECT_EQ(empty->text(), "暂无订单记录");

    replyOnce("order.list", {{"c", 500}, {"m", "服务繁忙"}});
    page->reload();
    waitUntil([&] { return !page->loading(); });
    auto *failed = qobject_cast<ui::LoadStateView *>(page->body());
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->text(), "EncryptedHttpException(500): 服务繁忙");
    EXPECT_EQ(failed->retryButton()->label(), "Retry");
}

TEST_F(OrderHistoryTest, PaysAPendingOrderThroughTheMethodSheet)
{
    auto *page = openHistory();
    clickAction(page, 1, true);
    ui::DialogRoute *sheet = nullptr;
    waitUntil([&] {
        sheet = ui::DialogRoute::topmost(window.get());
        return sheet && qobject_cast<store::OrderPaymentSheet *>(sheet->body());
    });
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(showsText(sheet, QStringLiteral("订单金额: ¥19.90")));
    const std::size_t listedBefore = ordersListed();
    ASSERT_TRUE(tap(sheet, QStringLiteral("Card")));

    ui::DialogRoute *done = nullptr;
    waitUntil([&] {
        done = ui::DialogRoute::topmost(window.get());
        return done && qobject_cast<store::MessageDialog *>(done->body()) && !done->isClosing();
    });
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(paramsOf("plan.pay"), (QList<Json>{{{"oid", "T2"}, {"mid", 2}}}));
    EXPECT_EQ(launcher.opened(), QList<QUrl>{QUrl("https://pay.fake.example/checkout/T2?method=2")});
    EXPECT_TRUE(showsText(done, QStringLiteral("已在浏览器中打开支付页面，请完成支付")));
    ASSERT_TRUE(tap(done, QStringLiteral("我已支付")));
    EXPECT_TRUE(waitUntil([&] { return ordersListed() == listedBefore + 1 && !page->loading(); }));
}

TEST_F(OrderHistoryTest, AnAnswerThatIsNoLinkIsShownNotPaid)
{
    auto *page = openHistory();
    replyOnce("plan.pay", {{"c", 0}, {"d", {{"url", "payapp://x"}}}});
    page->payPendingOrderAt(1);
    ui::DialogRoute *sheet = awaitDialogOf<store::OrderPaymentSheet>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(tap(sheet, QStringLiteral("Alipay")));
    ui::DialogRoute *done = awaitDialogOf<store::MessageDialog>();
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(showsText(done, QStringLiteral("无法打开浏览器，请复制链接手动打开")));
    EXPECT_TRUE(launcher.opened().isEmpty());
    EXPECT_TRUE(commands->calls(QStringLiteral("xdg-open")).empty());
    const std::size_t listedBefore = ordersListed();
    done->close();
    QApplication::processEvents();
    EXPECT_EQ(ordersListed(), listedBefore) << "closing without 我已支付 does not reload";
}

TEST_F(OrderHistoryTest, CancelsOnlyAfterConfirming)
{
    auto *page = openHistory();
    // Dismissed: nothing is sent.
    clickAction(page, 1, false);
    ui::DialogRoute *first = awaitDialog();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(qobject_cast<ui::ConfirmDialog *>(first->body()), nullptr);
    first->close();
    QApplication::processEvents();
    EXPECT_TRUE(paramsOf("order.cancel").isEmpty());

    const std::size_t listedBefore = ordersListed();
    clickAction(page, 1, false);
    ui::DialogRoute *second = awaitDialogOtherThan({first});
    ASSERT_NE(second, nullptr);
    auto *confirm = qobject_cast<ui::ConfirmDialog *>(second->body());
    ASSERT_NE(confirm, nullptr);
    confirm->confirmButton()->activate();
    EXPECT_TRUE(waitUntil([&] { return ordersListed() == listedBefore + 1 && !page->loading(); }));
    EXPECT_EQ(paramsOf("order.cancel"), (QList<Json>{{{"oid", "T2"}}}));
    EXPECT_EQ(page->model()->cardAt(1).statusLabel, "已取消");
    EXPECT_FALSE(page->model()->cardAt(1).payable);
}

TEST_F(OrderHistoryTest, WithoutTheCancelCapabilityOnlyPayIsOffered)
{
    panel::PanelDataCache::instance().storeCapabilities({{"order_cancel", false}});
    auto *page = openHistory();
    const QRect item = page->listView()->visualRect(page->model()->index(1));
    EXPECT_TRUE(page->delegate()->cancelButtonRect(item, true).isEmpty());
    EXPECT_FALSE(page->delegate()->payButtonRect(item, true).isEmpty());
}

} // namespace
} // namespace solvane::test
