#pragma once

#include "ui/dialog_frame.h"
#include "util/json.h"

#include <QList>
#include <QString>

namespace solvane::store {

// The order history's choice of a payment method: "选择支付方式", the order's
// amount and one tile per method (its picture when the panel names one). A
// tap on a tile closes it with the tile's index; the close button, Escape or a
// tap outside close it without a result.
class OrderPaymentSheet : public ui::DialogFrame {
    Q_OBJECT
public:
    OrderPaymentSheet(const QString &amountText, const QList<util::Json> &methods, QWidget *parent = nullptr);
    QSize sizeHint() const override;

    // A method's name as the sheet shows it: "支付方式" when it has none.
    static QString methodName(const util::Json &method);

private:
    void closeWith(const QVariant &result);
};

} // namespace solvane::store
