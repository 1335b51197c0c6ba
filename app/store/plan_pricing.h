#pragma once

#include "panel/panel_records.h"
#include "util/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace solvane::l10n {
class AppLocalizations;
}

namespace solvane::store {

// A billing period of a plan: the name of its price field, sent unchanged as
// the `period` of `plan.order`.
using PeriodKey = QString;

// The seven periods in their fixed order.
const QStringList &allPeriodKeys();

// The periods whose price is present and above 0, in the fixed order.
QStringList availablePeriods(const panel::Plan &plan);
// The price in cents; 0 when absent or when the key is none of the seven.
qint64 priceForPeriod(const panel::Plan &plan, const PeriodKey &key);
// "月付", "季付", ...; any other text unchanged.
QString periodLabel(const PeriodKey &key);

struct LowestPrice {
    qint64 cents = 0;
    QString period; // short label: "月", "季", "半年", "年", "一次性", "两年", "三年"

    bool operator==(const LowestPrice &) const = default;
};

// The first offered of month, quarter, half-year, year and one-time (the
// prices are not compared); a plan sold only for two or three years gives that
// price; a plan with no price {0, "月"}.
LowestPrice lowestPlanPrice(const panel::Plan &plan);

// Plan and period prices: "30", "29.90", "0".
QString formatPlanPrice(qint64 cents);
// Balances, order totals and amounts still due: always two decimals ("12.50").
QString formatAmount(qint64 cents);
// "¥" and the amount with two decimals; "--" for an amount that could not be
// read or worked out.
QString yuanAmount(const std::optional<qint64> &cents);
// "¥30/月".
QString lowestPriceText(const panel::Plan &plan);

// Whole GB: "0 GB", "100 GB", "1 TB", "1.5 TB".
QString formatTrafficGB(qint64 gb);
// Fractional GB, no blank before the unit: "512MB", "37.5GB", "2.0TB".
QString formatTrafficAmountCompact(double gb);
// The same with a blank before the unit: "512 MB", "37.5 GB", "2.0 TB".
QString formatTrafficAmount(double gb);

// Up to two features of the plan's content joined by " · ", else the
// translated default text.
QString planFeatureSummary(const panel::Plan &plan, const l10n::AppLocalizations &texts);

// One plan item: planFromJson, else the fields the plan pages need with the
// two- and three-year prices left out (and the one-time price unless kept).
// Throws panel::RecordReadError when a field has another type.
panel::Plan parsePlanLenient(const util::Json &item, bool keepOneTime);
QList<panel::Plan> parsePlansLenient(const QList<util::Json> &items, bool keepOneTime);

} // namespace solvane::store
