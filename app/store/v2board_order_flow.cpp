// The checkout's steps: loading the balance and methods, the submit, the
// payment with a method and the dialogs that end them.
#include "store/v2board_order_screen.h"

#include "l10n/app_locale.h"
#include "panel/json_record_reader.h"
#include "panel/money_cents.h"
#include "panel/panel_api.h"
#include "store/payment_link.h"
#include "store/payment_method_dialog.h"
#include "store/store_dialogs.h"
#include "store/store_widgets.h"
#include "ui/dialog_route.h"
#include "ui/route_result.h"
#include "util/logger.h"

#include <QLineEdit>

#include <stdexcept>

namespace solvane::store {
namespace {

// Passed to payOrder in place of a method's id when the balance covers the price.
constexpr qint64 kBalanceMethod = -1;
const QString kUnopenableLink = QStringLiteral("无法打开支付链接，请复制链接到浏览器打开：");

} // namespace

QCoro::Task<> V2BoardOrderScreen::loadCheckoutData()
{
    // The screen can be closed while a request runs; the pointer then turns null, and no member
    // may be touched.
    QPointer<V2BoardOrderScreen> self(this);
    try {
        const util::Json user = co_await panel::panelApi().requestUserInfo();
        // A balance that cannot be read counts as not loaded: it pays nothing.
        const qint64 balance = user.is_object() ? panel::JsonRecordReader(user, QStringLiteral("user")).cents({"balance"}) : 0;
        const QList<PaymentMethod> methods = parsePaymentMethods(co_await panel::panelApi().fetchPaymentMethods());
        if (!self)
            co_return;
        // Written only once both replies are in, so a failed request for the methods leaves the
        // old balance in place as well.
        m_state.balanceCents = balance;
        m_state.paymentMethods = methods;
        rebuild();
    } catch (...) {
        // Only logs and uses no member, so it needs no check of self; the screen keeps what it
        // showed.
        util::logLine(QStringLiteral("V2BoardOrderScreen"),
                      QStringLiteral("Load data error: ") + failureText(std::current_exception()));
    }
}

QCoro::Task<> V2BoardOrderScreen::submitOrder()
{
    QPointer<V2BoardOrderScreen> self(this);
    // Price and coverage are fixed before the first wait, so a balance that arrives during the
    // coupon check or the order cannot change the way of paying halfway.
    const qint64 price = priceCents();
    const bool covers = balanceCovers();
    m_state.processing = true;
    setStatus(l10n::appL10n().processing(), false);
    const QString coupon = m_couponField->text().trimmed();

    // The tasks are made outside their co_await: GCC 12 destroys the copy of
    // a by-value argument twice when the call is part of a co_await
    // expression, which freed the coupon's text while it was still in use.
    if (!coupon.isEmpty()) {
        // A coupon that fails its check ends the submit here, before any order exists. This path
        // returns early, so it resets processing itself.
        try {
            QCoro::Task<util::Json> check = panel::panelApi().checkCoupon(coupon, m_plan.id);
            co_await check;
        } catch (...) {
            if (!self)
                co_return;
            m_state.processing = false;
            setStatus(QStringLiteral("优惠券无效: ") + failureText(std::current_exception()), true);
            co_return;
        }
        if (!self)
            co_return;
    }

    try {
        QCoro::Task<QString> order = panel::panelApi().createOrder(
            m_plan.id, m_state.selectedPeriod, coupon.isEmpty() ? std::nullopt : std::optional(coupon));
        const QString orderId = co_await order;
        if (!self)
            co_return;
        // An empty id is turned into an exception so that it ends in the same handler and status
        // as a refused order.
        if (orderId.isEmpty())
            throw std::runtime_error("Exception: 创建订单失败");
        if (covers) {
            const QString answer = co_await panel::panelApi().payOrder(orderId, kBalanceMethod);
            if (!self)
                co_return;
            co_await settleBalancePayment(answer);
        } else {
            // The order exists and the user is to choose next, so the busy state and its status
            // are cleared before the dialog opens.
            m_state.processing = false;
            m_state.statusText.reset();
            rebuild();
            co_await choosePaymentMethod(orderId, price);
        }
    } catch (...) {
        if (!self)
            co_return;
        // Shows the panel's own message for a refusal and the failure's text form for anything
        // else.
        setStatus(l10n::appL10n().purchaseFailed() + QStringLiteral(": ") + failureMessage(std::current_exception()),
                  true);
    }
    if (!self)
        co_return;
    // Both ways of paying and the handler above end here, so the screen cannot stay busy after a
    // submit.
    m_state.processing = false;
    rebuild();
}

// The answer is taken by value: the coroutine keeps its own copy while it waits for the browser or
// the dialog.
QCoro::Task<> V2BoardOrderScreen::settleBalancePayment(QString answer)
{
    QPointer<V2BoardOrderScreen> self(this);
    switch (classifyPaymentAnswer(answer)) {
    case PaymentAnswer::paid:
        co_await completePayment();
        co_return;
    case PaymentAnswer::link: {
        const bool opened = co_await openPaymentUrl(answer);
        if (!self)
            co_return;
        // When the browser does not open, the link itself goes into the status so that the user
        // can copy it.
        if (opened)
            setStatus(QStringLiteral("已跳转支付页面，请在浏览器中完成支付"), false);
        else
            setStatus(kUnopenableLink + answer, true);
        co_return;
    }
    // Nothing is tried with such a link; it is shown for copying at once.
    case PaymentAnswer::unopenable:
        setStatus(kUnopenableLink + answer, true);
        co_return;
    }
}

QCoro::Task<> V2BoardOrderScreen::choosePaymentMethod(QString orderId, qint64 price)
{
    QPointer<V2BoardOrderScreen> self(this);
    // A balance that was not loaded counts as 0 in the difference, while the dialog still receives
    // the empty value itself.
    const PaymentMethodDialog::Figures figures{m_state.balanceCents, price,
                                               panel::MoneyCents::difference(price, m_state.balanceCents.value_or(0))};
    auto *dialog = new PaymentMethodDialog(figures, m_state.paymentMethods);
    const QVariant chosen = co_await ui::routeResult(ui::DialogRoute::open(this, dialog));
    // An invalid result means the dialog closed without a choice. The order has been created by
    // then, but no payment is requested for it here.
    if (!self || !chosen.isValid())
        co_return;
    co_await payWithMethod(orderId, chosen.toLongLong());
}

QCoro::Task<> V2BoardOrderScreen::payWithMethod(QString orderId, qint64 methodId)
{
    QPointer<V2BoardOrderScreen> self(this);
    // submitOrder cleared the flag before the dialog, so it is set again for the payment request.
    m_state.processing = true;
    setStatus(QStringLiteral("正在创建支付订单..."), false);
    try {
        const QString answer = co_await panel::panelApi().payOrder(orderId, methodId);
        if (!self)
            co_return;
        switch (classifyPaymentAnswer(answer)) {
        case PaymentAnswer::link:
            // Either outcome comes after a wait, so both branches check self before they use the
            // screen.
            if (co_await openPaymentUrl(answer)) {
                if (!self)
                    co_return;
                // Cleared before the dialog, which may stay open for as long as the user is
                // paying.
                m_state.processing = false;
                setStatus(QStringLiteral("已打开支付页面"), false);
                co_await showPaymentPendingDialog();
            } else if (self) {
                setStatus(kUnopenableLink + answer, true);
            }
            break;
        case PaymentAnswer::unopenable:
            setStatus(kUnopenableLink + answer, true);
            break;
        case PaymentAnswer::paid:
            setStatus(QStringLiteral("支付成功"), false);
            co_await completePayment();
            break;
        }
    } catch (...) {
        if (!self)
            co_return;
        util::logLine(QStringLiteral("V2BoardOrder"),
                      QStringLiteral("Create payment order error: ") + failureText(std::current_exception()));
        // Handled here and not passed on, so the handler in submitOrder does not replace this
        // status; the details go to the log.
        setStatus(QStringLiteral("创建支付订单失败"), true);
    }
    if (!self)
        co_return;
    m_state.processing = false;
    rebuild();
}

// Asks the user whether the payment in the browser is done. The buttons carry false and true as
// results.
QCoro::Task<> V2BoardOrderScreen::showPaymentPendingDialog()
{
    QPointer<V2BoardOrderScreen> self(this);
    MessageDialogContent content{ui::AppIcon::info, QStringLiteral("完成支付"),
                           QStringLiteral("已在浏览器中打开支付页面\n请完成支付后返回"), QString(),
                           {{QStringLiteral("稍后再说"), false, false}, {QStringLiteral("我已支付"), true, true}}};
    const QVariant answer = co_await showMessageDialog(this, std::move(content));
    // Closing the dialog another way gives an invalid value, which reads as false, so only the
    // second button reaches m_onPaid. self comes first because m_onPaid belongs to the screen.
    if (self && answer.toBool() && m_onPaid)
        m_onPaid();
}

QCoro::Task<> V2BoardOrderScreen::completePayment()
{
    QPointer<V2BoardOrderScreen> self(this);
    // The success dialog is waited for first, and m_onPaid runs once it has closed, whichever way
    // that happened.
    co_await showPaymentSuccessDialog(this);
    if (self && m_onPaid)
        m_onPaid();
}

} // namespace solvane::store
