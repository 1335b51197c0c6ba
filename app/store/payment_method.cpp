/*
 * Turns the panel's payment method records into the id and name that the checkout needs.
 */
#include "store/payment_method.h"

#include "panel/json_record_reader.h"

namespace solvane::store {

PaymentMethod parsePaymentMethod(const util::Json &item)
{
    const panel::JsonRecordReader read(item, QStringLiteral("payment method"));
    PaymentMethod method;
    method.id = read.integer({"id"});
    method.name = read.text({"name"});
    // Read for their type only; the results are dropped.
    read.checkText({"payment"});
    read.checkText({"icon"});
    return method;
}

QList<PaymentMethod> parsePaymentMethods(const QList<util::Json> &items)
{
    QList<PaymentMethod> methods;
    // One bad item throws, so no partial list comes back.
    for (const util::Json &item : items)
        methods << parsePaymentMethod(item);
    return methods;
}

} // namespace solvane::store
