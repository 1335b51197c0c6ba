#pragma once

#include "util/json.h"

#include <QList>
#include <QString>

namespace solvane::store {

// One payment method of the panel (`pay.methods`), as the checkout offers it.
struct PaymentMethod {
    qint64 id = 0;
    QString name;

    bool operator==(const PaymentMethod &) const = default;
};

// Absent "id" gives 0, absent "name" "". "payment" must be a text and "icon" a
// text when present; another type in any of the four fails the read
// (panel::RecordReadError).
PaymentMethod parsePaymentMethod(const util::Json &item);
QList<PaymentMethod> parsePaymentMethods(const QList<util::Json> &items);

} // namespace solvane::store
