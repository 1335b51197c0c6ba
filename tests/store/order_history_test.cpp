// The order history against the fake panel: the list, paying a pending order
// through the method sheet, and cancelling after a confirmation.
#include "store_test_env.h"

#include "panel/panel_data_cache.h"
#include "store/order_card_actions.h"
#include "store/order_card_delegate.h"
#include "store/order_history_page.h"
#include "store/order_list_model.h"
#include "store/order_payment_sheet.h"
#include "store/selectable_link_text.h"
#include "store/store_dialogs.h"
#include "ui/dialog_route.h"
#include "ui/dialogs.h"
#include "ui/gradient_button.h"
#include "ui/load_state_view.h"
#include "ui/pressable_area.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QListView>
#include <QTest>

#include <algorithm>
#include <ctime>

namespace solvane::test {
namespace {

using util::Json;

// Hosts an order history page against the fake panel and works it through card buttons, dialogs
// and keys, then checks the requests sent, the links opened and the list that follows. The helpers
// do the waiting, because lists and dialogs arrive some time after the step that asks for them.
// Row 0 is a completed order without actions and row 1 is the pending order T2, so the payment and
// cancel tests act on row 1. TZ is set to UTC before the environment starts and restored after it
// ends, which keeps the expected times fixed. Queued replies and stored capabilities must be in
// place before the step that uses them.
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

    // Returns once loading has ended, with or without orders to show. A timeout is recorded as a
    // failure, but the page is returned all the same.
    store::OrderHistoryPage *openHistory()
    {
        auto *page = host(new store::OrderHistoryPage(true));
        EXPECT_TRUE(waitUntil([&] { return !page->loading(); }));
        return page;
    }

    // Clicks a card's action button.
    void clickAction(store::OrderHistoryPage *page, int row, bool pay)
    {
        store::OrderCardActions *actions = page->cardActionsAt(row);
        // A card with nothing to offer has no actions object. ASSERT_ leaves just this helper, not
        // the test that called it, so callers still check for the dialog they expect.
        ASSERT_NE(actions, nullptr);
        QWidget *button = pay ? actions->payButton() : actions->cancelButton();
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        // A real click at the centre, so the button must be visible and able to take mouse events;
        // calling its handler would not show that.
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    // The route over the window other than the ones given, once there is one.
    ui::DialogRoute *awaitDialogOtherThan(QList<ui::DialogRoute *> seen)
    {
        ui::DialogRoute *route = nullptr;
        waitUntil([&] {
            route = ui::DialogRoute::topmost(window.get());
            // A route that is closing can still be the topmost one, so it is passed over, as are
            // the routes the caller has already dealt with.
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
        // After a timeout, route may still point at some other dialog, so it is handed out only if
        // the wait succeeded.
        return found ? route : nullptr;
    }

    // Grows with the order.list requests made, so tests compare two readings to see whether a step
    // reloaded the list.
    std::size_t ordersListed() { return paramsOf("order.list").size(); }

    // Pays the pending order with the method of that name; the dialog that follows, once it is open.
    ui::DialogRoute *payWith(store::OrderHistoryPage *page, const QString &method)
    {
        // Starts the payment on the page itself, without the card's button. The result is null if
        // the sheet did not open, the method could not be tapped or no message followed, so
        // callers must check it.
        page->payPendingOrderAt(1);
        ui::DialogRoute *sheet = awaitDialogOf<store::OrderPaymentSheet>();
        if (!sheet || !tap(sheet, method))
            return nullptr;
        return awaitDialogOf<store::MessageDialog>();
    }

private:
    QByteArray m_savedTz;
};

TEST_F(OrderHistoryTest, ShowsThePanelsOrders)
{
    auto *page = openHistory();
    // Stops the test on a wrong count, because rows 0 and 1 are read next.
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
    // An empty list and a failed load both put a LoadStateView in as the page's body, so a null
    // cast means that something else is shown.
    auto *empty = qobject_cast<ui::LoadStateView *>(page->body());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->state(), ui::LoadStateView::State::empty);
    EXPECT_EQ(empty->text(), "暂无订单记录");

    // Replaces the answer to the next order.list request. Its c of 500 becomes the number in the
    // exception's text and m the message after it.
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
    // Read before the method is tapped, so the check at the end covers the whole payment: one more
    // listing in all, set off by confirming and not by paying.
    const std::size_t listedBefore = ordersListed();
    ASSERT_TRUE(tap(sheet, QStringLiteral("Card")));

    ui::DialogRoute *done = nullptr;
    waitUntil([&] {
        done = ui::DialogRoute::topmost(window.get());
        return done && qobject_cast<store::MessageDialog *>(done->body()) && !done->isClosing();
    });
    ASSERT_NE(done, nullptr);
    // Comparing the whole list shows that a single payment was requested, for order T2 with method
    // 2, the one named Card. The same two values return in the link opened next.
    EXPECT_EQ(paramsOf("plan.pay"), (QList<Json>{{{"oid", "T2"}, {"mid", 2}}}));
    EXPECT_EQ(launcher.opened(), QList<QUrl>{QUrl("https://pay.fake.example/checkout/T2?method=2")});
    EXPECT_TRUE(showsText(done, QStringLiteral("已在浏览器中打开支付页面，请完成支付")));
    ASSERT_TRUE(tap(done, QStringLiteral("我已支付")));
    EXPECT_TRUE(waitUntil([&] { return ordersListed() == listedBefore + 1 && !page->loading(); }));
}

TEST_F(OrderHistoryTest, AnAnswerThatIsNoLinkIsShownNotPaid)
{
    auto *page = openHistory();
    // The request succeeds, but its link has a scheme the page does not open. Neither the launcher
    // nor xdg-open is called, and the dialog offers the link for copying instead.
    replyOnce("plan.pay", {{"c", 0}, {"d", {{"url", "payapp://x"}}}});
    ui::DialogRoute *done = payWith(page, QStringLiteral("Alipay"));
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(showsText(done, QStringLiteral("无法打开浏览器，请复制链接手动打开")));
    EXPECT_TRUE(launcher.opened().isEmpty());
    EXPECT_TRUE(commands->calls(QStringLiteral("xdg-open")).empty());
    const std::size_t listedBefore = ordersListed();
    done->close();
    // Lets a reload that closing might have started go out before the count is compared.
    QApplication::processEvents();
    EXPECT_EQ(ordersListed(), listedBefore) << "closing without 我已支付 does not reload";
}

TEST_F(OrderHistoryTest, APageNoBrowserOpenedCanBeSelectedAndCopied)
{
    // The launcher and xdg-open ("no method available") both refuse.
    launcher.setAnswer(false);
    commands->setState(QStringLiteral("xdg-open"), {{"exit", 3}});
    auto *page = openHistory();
    ui::DialogRoute *done = payWith(page, QStringLiteral("Card"));
    ASSERT_NE(done, nullptr);
    const QString link = QStringLiteral("https://pay.fake.example/checkout/T2?method=2");
    // Here xdg-open is tried, as the second way once the launcher has refused. For the payapp link
    // neither way was tried.
    EXPECT_FALSE(commands->calls(QStringLiteral("xdg-open")).empty());
    EXPECT_TRUE(showsText(done, QStringLiteral("无法打开浏览器，请复制链接手动打开")));

    // The whole link, selectable by mouse and keyboard, never cut short.
    auto *text = done->findChild<store::SelectableLinkText *>();
    ASSERT_NE(text, nullptr) << "the link is painted text nobody can select";
    // The plain text must equal the full link, so a shortened form with dots would fail here.
    EXPECT_EQ(text->toPlainText(), link);
    EXPECT_TRUE(text->textInteractionFlags().testFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard));
    text->selectAll();
    EXPECT_EQ(text->textCursor().selectedText(), link);

    // Emptied first, so the link found afterwards must come from this tap.
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(tap(done, QStringLiteral("Copy link")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link);
    EXPECT_FALSE(done->isClosing()) << "copying leaves the dialog open";
}

TEST_F(OrderHistoryTest, CancelsOnlyAfterConfirming)
{
    auto *page = openHistory();
    // Dismissed: nothing is sent.
    clickAction(page, 1, false);
    ui::DialogRoute *first = awaitDialog();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(qobject_cast<ui::ConfirmDialog *>(first->body()), nullptr);
    // Closes the route without pressing a button in it, which has to count as a no.
    first->close();
    QApplication::processEvents();
    EXPECT_TRUE(paramsOf("order.cancel").isEmpty());

    const std::size_t listedBefore = ordersListed();
    clickAction(page, 1, false);
    // The first dialog may still be over the window while it closes; naming it here keeps it from
    // being taken for the new one.
    ui::DialogRoute *second = awaitDialogOtherThan({first});
    ASSERT_NE(second, nullptr);
    auto *confirm = qobject_cast<ui::ConfirmDialog *>(second->body());
    ASSERT_NE(confirm, nullptr);
    confirm->confirmButton()->activate();
    EXPECT_TRUE(waitUntil([&] { return ordersListed() == listedBefore + 1 && !page->loading(); }));
    // One request in all, although the cancel button was clicked twice, so the dismissed dialog
    // sent nothing.
    EXPECT_EQ(paramsOf("order.cancel"), (QList<Json>{{{"oid", "T2"}}}));
    // Read after the reload, so the label and the payable flag come from the panel's new list.
    EXPECT_EQ(page->model()->cardAt(1).statusLabel, "已取消");
    EXPECT_FALSE(page->model()->cardAt(1).payable);
}

TEST_F(OrderHistoryTest, WithoutTheCancelCapabilityOnlyPayIsOffered)
{
    // Stored before the page is made, so its cards are built with cancelling already switched off.
    panel::PanelDataCache::instance().storeCapabilities({{"order_cancel", false}});
    auto *page = openHistory();
    EXPECT_EQ(page->cardActionsAt(0), nullptr) << "a completed order has no actions";
    store::OrderCardActions *actions = page->cardActionsAt(1);
    ASSERT_NE(actions, nullptr);
    // The cancel button is left out altogether, not hidden, so code that uses cancelButton() must
    // allow for null.
    EXPECT_EQ(actions->cancelButton(), nullptr);
    EXPECT_TRUE(actions->payButton()->isVisible());
    const QRect item = page->listView()->visualRect(page->model()->index(1));
    // visualRect() is relative to the list's viewport and geometry() to the parent of the actions,
    // so this comparison relies on the two sharing the same origin.
    EXPECT_TRUE(item.contains(actions->geometry())) << "the row lies on its card";
}

TEST_F(OrderHistoryTest, CardActionsAreNamedButtonsTheKeyboardReaches)
{
    auto *page = openHistory();
    window->activateWindow();
    // Keyboard focus needs an active window. Without one, focusWidget() could be null and the key
    // presses below would have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    // Announced as buttons under their English names, with a press action.
    for (const char *name : {"Cancel order", "Pay order"}) {
        const auto buttons = page->findChildren<ui::PressableArea *>();
        // Looks a button up by the name its accessibility interface reports, not by its own
        // options, so what a screen reader is told is what gets tested.
        const auto named = std::find_if(buttons.begin(), buttons.end(), [&](ui::PressableArea *button) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(button);
            return face && face->text(QAccessible::Name) == QLatin1String(name);
        });
        // Has to stop the test on a miss, as the iterator is dereferenced next.
        ASSERT_NE(named, buttons.end()) << name << " is not announced";
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(*named);
        EXPECT_EQ(face->role(), QAccessible::Button) << name;
        EXPECT_TRUE(face->actionInterface() && face->actionInterface()->actionNames().contains(
                                                   QAccessibleActionInterface::pressAction()))
            << name;
    }

    // Tab from the refresh button reaches "Cancel order", then "Pay order"; Enter pays.
    QWidget *refresh = nullptr;
    for (auto *area : page->findChildren<ui::PressableArea *>())
        if (area->options().semanticLabel == QLatin1String("Refresh"))
            refresh = area;
    ASSERT_NE(refresh, nullptr);
    // The starting point for the Tab order: the two presses that follow must land on cancel and
    // then on pay, with nothing in between.
    refresh->setFocus(Qt::TabFocusReason);
    store::OrderCardActions *actions = page->cardActionsAt(1);
    ASSERT_NE(actions, nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), actions->cancelButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Stops here on a wrong widget, because Enter goes to whatever has the focus and would press
    // something else.
    ASSERT_EQ(QApplication::focusWidget(), actions->payButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_NE(awaitDialogOf<store::OrderPaymentSheet>(), nullptr) << "Enter on \"Pay order\" opens the method sheet";
}

} // namespace
} // namespace solvane::test
