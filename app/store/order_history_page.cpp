/*
 * Shows the account's orders and runs their payment and cancellation as detached coroutines.
 * m_loading, m_error and the model's row count are the shared state; rebuild picks the body from
 * them, so they are set before it is called. Card buttons enter through payPendingOrderAt and
 * cancelOrderAt, which check the row again and start a coroutine; a successful cancellation or a
 * settled payment ends in reload. The page can be destroyed during any co_await, so each coroutine
 * tests a QPointer to it before touching members again.
 */
#include "store/order_history_page.h"

#include "diagnostics/error_hooks.h"
#include "l10n/app_locale.h"
#include "panel/panel_api.h"
#include "settings/settings_service.h"
#include "store/order_card_actions.h"
#include "store/order_card_delegate.h"
#include "store/order_list_model.h"
#include "store/order_payment_sheet.h"
#include "store/payment_link.h"
#include "store/plan_pricing.h"
#include "store/store_dialogs.h"
#include "store/store_widgets.h"
#include "ui/dialog_route.h"
#include "ui/dialogs.h"
#include "ui/gradient_button.h"
#include "ui/route_result.h"
#include "ui/toast.h"
#include "util/logger.h"

#include <QListView>
#include <QPointer>
#include <QShortcut>
#include <QVBoxLayout>

namespace solvane::store {
namespace {

// Retry is the same English word in every language on this page.
const QString kOrderHistoryPageRetryLabel = QStringLiteral("Retry");

// Closes a loading dialog that may already be gone with its window.
void closeRoute(const QPointer<ui::DialogRoute> &route)
{
    if (route)
        route->close();
}

} // namespace

OrderHistoryPage::OrderHistoryPage(bool embedded, QWidget *parent)
    : PageBody(parent)
    , m_embedded(embedded)
    , m_model(new OrderListModel(this))
    , m_delegate(new OrderCardDelegate(m_model, this))
{
    auto *refreshKey = new QShortcut(QKeySequence::Refresh, this);
    // F5 also works while the focus is in a child, such as a card's button.
    refreshKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refreshKey, &QShortcut::activated, this, [this] {
        // The key does nothing during a load, after an error or on an empty list, so it can't
        // start a second request over a running one.
        if (!m_loading && !m_error && m_model->rowCount() > 0)
            reload();
    });
    // A settings change only rebuilds the body from the orders at hand; it sends no new request
    // for them.
    connect(&settings::SettingsService::instance(), &settings::SettingsService::changed, this, [this] { rebuild(); });
    reload();
}

OrderHistoryPage::~OrderHistoryPage() = default;

void OrderHistoryPage::reload() { diagnostics::runDetached(loadOrderHistory()); }

// The row is checked here because it comes from a button or an outside caller. The coroutine takes
// the order by value, so a later setOrders can't pull it away in the middle of a payment.
void OrderHistoryPage::payPendingOrderAt(int row)
{
    if (row >= 0 && row < m_model->rowCount() && m_model->cardAt(row).payable)
        diagnostics::runDetached(payPendingOrder(m_model->orderAt(row)));
}

void OrderHistoryPage::cancelOrderAt(int row)
{
    if (row >= 0 && row < m_model->rowCount() && m_model->cardAt(row).payable && m_delegate->cancelAllowed())
        diagnostics::runDetached(confirmCancelOrder(m_model->cardAt(row).tradeNo));
}

QCoro::Task<> OrderHistoryPage::loadOrderHistory()
{
    QPointer<OrderHistoryPage> self(this);
    // Set before rebuild, so that the loading body replaces the old list or error text at once.
    m_loading = true;
    m_error.reset();
    rebuild();
    try {
        QList<util::Json> orders = co_await panel::panelApi().requestOrders();
        if (!self)
            co_return;
        m_model->setOrders(std::move(orders));
    } catch (...) {
        if (!self)
            co_return;
        const QString failure = failureText(std::current_exception());
        util::logLine(QStringLiteral("OrderHistoryPage"), QStringLiteral("Load error: ") + failure);
        // The model is left alone on failure, but rebuild tests m_error before the row count, so
        // the error hides orders from an earlier load.
        m_error = failure;
    }
    m_loading = false;
    rebuild();
}

QCoro::Task<> OrderHistoryPage::payPendingOrder(util::Json order)
{
    QPointer<OrderHistoryPage> self(this);
    const OrderCardText card = orderCardText(order);
    // Drops the leading currency sign, "¥30.00" to "30.00", because the sheet writes its own "¥"
    // before the amount.
    const QString amountText = card.amount.mid(1);
    QPointer<ui::DialogRoute> loading = ui::LoadingDialog::show(this, QString());
    QList<util::Json> methods;
    try {
        methods = co_await panel::panelApi().fetchPaymentMethods();
    } catch (...) {
        if (!self)
            co_return;
        closeRoute(loading);
        ui::showErrorToast(this, QStringLiteral("获取支付方式失败"));
        co_return;
    }
    if (!self)
        co_return;
    // The loading dialog is closed before a toast or the sheet appears, on the failure path as
    // well.
    closeRoute(loading);
    if (methods.isEmpty()) {
        ui::showWarningToast(this, QStringLiteral("暂无可用支付方式"));
        co_return;
    }
    auto *sheet = new OrderPaymentSheet(amountText, methods);
    const QVariant chosen = co_await ui::routeResult(ui::DialogRoute::open(this, sheet));
    // A dismissed sheet gives an invalid QVariant. A tap on the first tile gives a valid 0, so the
    // test must be isValid and not the value.
    if (!self || !chosen.isValid())
        co_return;
    // The index refers to the same list the sheet was built from. That list lives in this
    // coroutine's frame, so the reference stays good across the last co_await.
    const util::Json &method = methods.at(chosen.toInt());
    const qint64 methodId = util::jsonInt(method, "id").value_or(0);
    co_await payOrderWithMethod(card.tradeNo, methodId, OrderPaymentSheet::methodName(method));
}

QCoro::Task<> OrderHistoryPage::payOrderWithMethod(QString tradeNo, qint64 methodId, QString methodName)
{
    QPointer<OrderHistoryPage> self(this);
    QPointer<ui::DialogRoute> loading =
        ui::LoadingDialog::show(this, QStringLiteral("正在发起") + methodName + QStringLiteral("支付..."));
    QString answer;
    try {
        answer = co_await panel::panelApi().payOrder(tradeNo, methodId);
    } catch (...) {
        if (!self)
            co_return;
        closeRoute(loading);
        ui::showErrorToast(this, QStringLiteral("支付失败"));
        co_return;
    }
    if (!self)
        co_return;
    closeRoute(loading);
    // Paid reloads at once. The other answers show a dialog first and reload only if it returns
    // true.
    switch (classifyPaymentAnswer(answer)) {
    case PaymentAnswer::paid:
        ui::showSuccessToast(this, QStringLiteral("支付成功！"));
        reload();
        co_return;
    case PaymentAnswer::unopenable:
        // Not a payment the panel settled: the user sees the answer and may copy it.
        if (co_await showOrderPaymentDialog(this, answer, true) && self)
            reload();
        co_return;
    case PaymentAnswer::link: {
        const bool opened = co_await openPaymentUrl(answer);
        if (!self)
            co_return;
        // The last argument is true when the browser could not be opened. self is read after the
        // dialog's co_await has finished, since && evaluates its left side first.
        if (co_await showOrderPaymentDialog(this, answer, !opened) && self)
            reload();
        co_return;
    }
    }
}

QCoro::Task<> OrderHistoryPage::confirmCancelOrder(QString tradeNo)
{
    QPointer<OrderHistoryPage> self(this);
    ui::DialogRoute *route = ui::ConfirmDialog::show(
        this, {QStringLiteral("取消订单"), QStringLiteral("确定要取消此订单吗？"), QStringLiteral("确定取消"),
               QStringLiteral("取消")});
    if (auto *dialog = qobject_cast<ui::ConfirmDialog *>(route->body())) {
        dialog->confirmButton()->setAccessibleName(QStringLiteral("Confirm"));
        dialog->cancelButton()->setAccessibleName(QStringLiteral("Cancel"));
    }
    const QVariant answer = co_await ui::routeResult(route);
    // Closing the dialog without an answer gives a QVariant that isn't true, so it counts as a
    // refusal and nothing is cancelled.
    if (!self || answer != QVariant(true))
        co_return;
    try {
        co_await panel::panelApi().cancelOrder(tradeNo);
    } catch (...) {
        if (self)
            ui::showErrorToast(this, QStringLiteral("取消失败"));
        co_return;
    }
    if (!self)
        co_return;
    ui::showSuccessToast(this, QStringLiteral("订单已取消"));
    reload();
}

void OrderHistoryPage::rebuild()
{
    // Comes before orderList, because addCardActions reads this flag when it creates the buttons.
    m_delegate->setCancelAllowed(panel::panelApi().hasCapability(QStringLiteral("order_cancel")));
    QWidget *content = nullptr;
    // The old list goes away with the old body, so the pointer is cleared first; only orderList
    // sets it again. Until then cardActionsAt returns null.
    m_list = nullptr;
    if (m_loading)
        content = loadingBody(kOrderHistoryPageRetryLabel);
    else if (m_error)
        content = errorBody(*m_error, kOrderHistoryPageRetryLabel, [this] { reload(); });
    else if (m_model->rowCount() == 0)
        content = emptyBody(QStringLiteral("暂无订单记录"));
    else
        content = orderList();
    if (m_embedded)
        setBody(content);
    else
        setBody(titledPage(l10n::appL10n().orderHistory(), content, [this] { closePage(this); }));
}

QWidget *OrderHistoryPage::orderList()
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 8, 16, 0);
    // An embedded page has no title bar, so its refresh button sits above the list.
    if (m_embedded)
        layout->addWidget(refreshButton([this] { reload(); }), 0, Qt::AlignRight);
    m_list = new QListView;
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // The cards' buttons take the keyboard focus; the list itself has nothing to select.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setUniformItemSizes(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    layout->addWidget(m_list, 1);
    // Needs the model and the delegate already set on the list: index widgets belong to the view's
    // current model, and the delegate places them.
    addCardActions();
    return box;
}

void OrderHistoryPage::addCardActions()
{
    // Only payable cards have actions: a few widgets, not one per order.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (!m_model->cardAt(row).payable)
            continue;
        // A model reset invalidates this index, so a late focus signal can't scroll to a row that
        // now holds another order.
        const QPersistentModelIndex index = m_model->index(row);
        auto *actions = new OrderCardActions(m_delegate->cancelAllowed());
        connect(actions, &OrderCardActions::payClicked, this, [this, row] { payPendingOrderAt(row); });
        connect(actions, &OrderCardActions::cancelClicked, this, [this, row] { cancelOrderAt(row); });
        QPointer<QListView> list(m_list);
        connect(actions, &OrderCardActions::focused, this, [list, index] {
            if (list && index.isValid())
                list->scrollTo(index);
        });
        // The view takes ownership of the widget and deletes it along with itself.
        m_list->setIndexWidget(index, actions);
    }
}

OrderCardActions *OrderHistoryPage::cardActionsAt(int row) const
{
    if (!m_list)
        return nullptr;
    return qobject_cast<OrderCardActions *>(m_list->indexWidget(m_model->index(row)));
}

} // namespace solvane::store
