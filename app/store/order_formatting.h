#pragma once

#include "util/json.h"

#include <QColor>
#include <QString>

namespace solvane::store {

// "YYYY-MM-DD HH:MM": seconds since the epoch in local time; an ISO 8601 text
// with its own fields (a UTC time stays UTC); "--" when absent (or null); a
// text that is no date, or any other value, as its text form.
QString formatOrderTime(const util::Json &value);

// What an order card shows of a normalised order map.
struct OrderCardText {
    QString title;       // "Pro (month_price)", the period alone, or the status label
    QString statusLabel; // "待支付", "开通中", ...
    QString time;
    QString amount;      // "¥30.00"; "--" when the total cannot be read
    QString tradeNo;
    qint64 status = 0;
    bool payable = false; // pending with a trade number and a readable total: the card offers its actions
};

OrderCardText orderCardText(const util::Json &order);
QString orderStatusLabel(qint64 status);
// The status colour on the current theme.
QColor orderStatusColor(qint64 status);

} // namespace solvane::store
