/*
 * Turns one order's loosely typed JSON into the strings, status colour and payable flag that a
 * card shows. orderCardText does the assembly: it reads the status first, since the label, the
 * title's last fallback and the payable flag depend on it, and takes the time from
 * formatOrderTime. Nothing is cached here, and the theme is asked on each colour call.
 */
#include "store/order_formatting.h"

#include "panel/json_record_reader.h"
#include "panel/money_cents.h"
#include "store/plan_pricing.h"
#include "ui/theme_access.h"

#include <QDateTime>

namespace solvane::store {
namespace {

constexpr qint64 kPending = 0;
const QColor kOrderFormattingAmber(0xF5, 0x9E, 0x0B);

QString textForm(const util::Json &value) { return panel::JsonRecordReader::textForm(value); }

QString timeText(const QDateTime &time)
{
    const QDate date = time.date();
    return QStringLiteral("%1-%2-%3 %4:%5")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(time.time().hour(), 2, 10, QLatin1Char('0'))
        .arg(time.time().minute(), 2, 10, QLatin1Char('0'));
}

// A text field of the order, "" when absent or null.
QString field(const util::Json &map, const char *key)
{
    return map.is_object() && map.contains(key) && !map[key].is_null() ? textForm(map[key]) : QString();
}

} // namespace

QString formatOrderTime(const util::Json &value)
{
    if (value.is_null())
        return QStringLiteral("--");
    // Only integers count as epoch seconds; a fractional number falls through to its plain text
    // form.
    if (value.is_number_integer())
        return timeText(QDateTime::fromSecsSinceEpoch(value.get<qint64>()).toLocalTime());
    if (value.is_string()) {
        const QString text = util::fromStd(value.get<std::string>());
        // ISO 8601 allows a blank for the "T".
        QString iso = text;
        // Index 10 follows the ten characters of a date: "2024-05-01 08:30:00" becomes
        // "2024-05-01T08:30:00". The size test keeps at(10) in range for a bare date or shorter
        // text.
        if (iso.size() > 10 && iso.at(10) == QLatin1Char(' '))
            iso[10] = QLatin1Char('T');
        // The fields as written: the zone the text names is kept, not converted.
        const QDateTime time = QDateTime::fromString(iso, Qt::ISODateWithMs);
        return time.isValid() ? timeText(time) : text;
    }
    return textForm(value);
}

QString orderStatusLabel(qint64 status)
{
    switch (status) {
    case 0:
        return QStringLiteral("待支付");
    case 1:
        return QStringLiteral("开通中");
    case 2:
        return QStringLiteral("已取消");
    case 3:
        return QStringLiteral("已完成");
    case 4:
        return QStringLiteral("已折抵");
    default:
        return QStringLiteral("订单");
    }
}

QColor orderStatusColor(qint64 status)
{
    const ui::ColorScheme scheme = ui::appColorScheme();
    switch (status) {
    case 0:
        return kOrderFormattingAmber;
    case 1:
        return scheme.secondary;
    case 2:
        return scheme.error;
    case 3:
        return ui::appColors().successColor;
    case 4:
        return scheme.primary;
    default:
        return scheme.outline;
    }
}

OrderCardText orderCardText(const util::Json &order)
{
    OrderCardText card;
    // -1 matches no case below, so a missing or non-integer status gets the general label and the
    // outline colour, and can't equal kPending.
    card.status = order.contains("status") && order["status"].is_number_integer() ? order["status"].get<qint64>() : -1;
    card.statusLabel = orderStatusLabel(card.status);
    const QString name = order.contains("plan") ? field(order["plan"], "name") : QString();
    const QString period = field(order, "period");
    card.title = name.isEmpty() ? period : name + QStringLiteral(" (") + period + QLatin1Char(')');
    if (card.title.isEmpty())
        card.title = card.statusLabel;
    card.time = formatOrderTime(order.contains("created_at") ? order["created_at"] : util::Json());
    // An amount that cannot be read shows as "--", and such an order is not
    // offered for payment: nobody pays a sum they cannot see.
    const util::Json total = order.value("total_amount", util::Json(0));
    // An absent or null total counts as 0 cents, which is a readable amount, so such an order can
    // still be payable. Only a value that fromJson can't read leaves cents empty.
    const std::optional<qint64> cents = total.is_null() ? std::optional<qint64>(0) : panel::MoneyCents::fromJson(total);
    card.amount = yuanAmount(cents);
    card.tradeNo = field(order, "trade_no");
    card.payable = card.status == kPending && !card.tradeNo.isEmpty() && cents.has_value();
    return card;
}

} // namespace solvane::store
