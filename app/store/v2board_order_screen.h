#pragma once

#include "panel/panel_records.h"
#include "store/page_body.h"
#include "store/payment_method.h"
#include "store/plan_pricing.h"

#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace solvane::store {

struct V2BoardOrderScreenState {
    bool processing = false;
    std::optional<QString> statusText;
    bool statusIsError = false;
    PeriodKey selectedPeriod = QStringLiteral("month_price");
    QList<PaymentMethod> paymentMethods;
    std::optional<qint64> balanceCents; // none until loaded
};

// The checkout of one plan: period, coupon, balance and one pay button. The
// order is created on the panel, then paid from the balance when it covers the
// price, else with a payment method whose page opens in the browser. onPaid
// runs once a payment is complete; the shell then disposes of the page.
class V2BoardOrderScreen : public PageBody {
    Q_OBJECT
public:
    V2BoardOrderScreen(panel::Plan plan, std::function<void()> onPaid, bool embedded, QWidget *parent = nullptr);
    ~V2BoardOrderScreen() override;

    const V2BoardOrderScreenState &state() const { return m_state; }
    const panel::Plan &plan() const { return m_plan; }
    QLineEdit *couponField() const { return m_couponField; }
    void selectPeriod(const PeriodKey &key);
    // The pay button's action.
    void submit();

    // Price, what the balance covers and what is still due, in cents; none
    // when what is due cannot be worked out.
    qint64 priceCents() const;
    bool balanceCovers() const;
    std::optional<qint64> dueCents() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> loadCheckoutData();
    QCoro::Task<> submitOrder();
    QCoro::Task<> settleBalancePayment(QString answer);
    QCoro::Task<> choosePaymentMethod(QString orderId, qint64 priceCents);
    QCoro::Task<> payWithMethod(QString orderId, qint64 methodId);
    QCoro::Task<> showPaymentPendingDialog();
    QCoro::Task<> completePayment();

    void setStatus(const QString &text, bool isError);
    void rebuild();
    void placeOverlay();

    panel::Plan m_plan;
    std::function<void()> m_onPaid;
    bool m_embedded;
    V2BoardOrderScreenState m_state;
    QPointer<QLineEdit> m_couponField;
    QPointer<QWidget> m_overlay;
};

} // namespace solvane::store
