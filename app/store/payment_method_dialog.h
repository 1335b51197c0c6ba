#pragma once

#include "store/payment_method.h"
#include "ui/dialog_frame.h"

#include <QList>

#include <optional>

namespace solvane::store {

// The checkout's choice of a payment method when the balance does not cover
// the price: balance, order amount and amount due, then one row per method.
// Closes with the chosen method's id, or without a result ("取消", a tap outside).
class PaymentMethodDialog : public ui::DialogFrame {
    Q_OBJECT
public:
    struct Figures {
        std::optional<qint64> balanceCents; // none: not loaded
        qint64 priceCents = 0;
        std::optional<qint64> dueCents = 0; // none: cannot be worked out ("--")
    };

    PaymentMethodDialog(const Figures &figures, const QList<PaymentMethod> &methods, QWidget *parent = nullptr);
    QSize sizeHint() const override;

private:
    void choose(const QVariant &result);
};

} // namespace solvane::store
