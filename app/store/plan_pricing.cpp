/*
 * Turns plan records into the texts and prices the store shows, and reads plans from the panel's
 * JSON. A single table of billing periods links each price key to its labels and its Plan field;
 * the period lookups, the price choice and the tolerant parser all go through it. Prices are whole
 * cents, with 0 meaning not offered. Money is formatted with integer arithmetic, while traffic
 * amounts are in GB and are turned into MB or TB by factors of 1024.
 */
#include "store/plan_pricing.h"

#include "l10n/app_localizations.h"
#include "panel/json_record_reader.h"

#include <array>
#include <cmath>
#include <optional>

namespace solvane::store {
namespace {

using panel::Plan;

constexpr qint64 kPlanPricingCentsPerUnit = 100;
constexpr double kMbPerGb = 1024;
constexpr qint64 kGbPerTb = 1024;
const QString kFeatureSeparator = QStringLiteral(" · ");

// price is a pointer to member, so a loop can read or write the matching field of whichever Plan
// it holds.
struct Period {
    const char *key;
    const char *label;
    const char *shortLabel;
    std::optional<qint64> Plan::*price;
};

// The row order is what allPeriodKeys and availablePeriods hand out, so moving a row changes the
// order callers see.
const std::array<Period, 7> &periods()
{
    static const std::array<Period, 7> table{{
        {"month_price", "月付", "月", &Plan::monthPrice},
        {"quarter_price", "季付", "季", &Plan::quarterPrice},
        {"half_year_price", "半年付", "半年", &Plan::halfYearPrice},
        {"year_price", "年付", "年", &Plan::yearPrice},
        {"two_year_price", "两年付", "两年", &Plan::twoYearPrice},
        {"three_year_price", "三年付", "三年", &Plan::threeYearPrice},
        {"onetime_price", "一次性", "一次性", &Plan::onetimePrice},
    }};
    return table;
}

// The result points into the static table and stays valid; an unknown key gives nullptr.
const Period *findPeriod(const QString &key)
{
    for (const Period &period : periods())
        if (key == QLatin1String(period.key))
            return &period;
    return nullptr;
}

// Absent, zero and negative prices all come back as 0, so callers need a single test for "not
// offered".
qint64 offeredPrice(const Plan &plan, const Period &period)
{
    const std::optional<qint64> &price = plan.*period.price;
    return price && *price > 0 ? *price : 0;
}

// A number with one decimal, or none when it is whole.
QString oneDecimalUnlessWhole(double value)
{
    return value == std::floor(value) ? QString::number(qint64(value)) : QString::number(value, 'f', 1);
}

} // namespace

const QStringList &allPeriodKeys()
{
    static const QStringList keys = [] {
        QStringList list;
        for (const Period &period : periods())
            list << QString::fromLatin1(period.key);
        return list;
    }();
    return keys;
}

QStringList availablePeriods(const Plan &plan)
{
    QStringList keys;
    for (const Period &period : periods())
        if (offeredPrice(plan, period) > 0)
            keys << QString::fromLatin1(period.key);
    return keys;
}

qint64 priceForPeriod(const Plan &plan, const PeriodKey &key)
{
    const Period *period = findPeriod(key);
    return period ? offeredPrice(plan, *period) : 0;
}

QString periodLabel(const PeriodKey &key)
{
    const Period *period = findPeriod(key);
    return period ? QString::fromUtf8(period->label) : key;
}

LowestPrice lowestPlanPrice(const Plan &plan)
{
    // The first offered period wins; the multi-year prices only when nothing else is sold.
    static const char *const kPreference[] = {"month_price", "quarter_price", "half_year_price", "year_price",
                                              "onetime_price", "two_year_price", "three_year_price"};
    // findPeriod is dereferenced unchecked, so each key listed here must exist in periods(). With
    // a month price of 3000 and a year price of 2000 the result is 3000 and "月", as the loop
    // returns at the first hit.
    for (const char *key : kPreference) {
        const Period &period = *findPeriod(QString::fromLatin1(key));
        if (const qint64 price = offeredPrice(plan, period))
            return {price, QString::fromUtf8(period.shortLabel)};
    }
    return {0, QStringLiteral("月")};
}

QString formatPlanPrice(qint64 cents)
{
    // 3000 gives "30"; 2990 leaves a remainder of 90 and goes on to formatAmount, which gives
    // "29.90".
    if (cents % kPlanPricingCentsPerUnit == 0)
        return QString::number(cents / kPlanPricingCentsPerUnit);
    return formatAmount(cents);
}

QString formatAmount(qint64 cents)
{
    const QString sign = cents < 0 ? QStringLiteral("-") : QString();
    // Unsigned, so that the most negative amount has a magnitude too.
    const quint64 magnitude = cents < 0 ? 0 - quint64(cents) : quint64(cents);
    const quint64 unit = quint64(kPlanPricingCentsPerUnit);
    // For -1205 the magnitude is 1205, split into 12 and 5; padding the 5 to two digits gives
    // "-12.05".
    return sign + QStringLiteral("%1.%2").arg(magnitude / unit).arg(magnitude % unit, 2, 10, QLatin1Char('0'));
}

QString yuanAmount(const std::optional<qint64> &cents)
{
    return cents ? QStringLiteral("¥") + formatAmount(*cents) : QStringLiteral("--");
}

QString lowestPriceText(const Plan &plan)
{
    const LowestPrice lowest = lowestPlanPrice(plan);
    return QStringLiteral("¥") + formatPlanPrice(lowest.cents) + QLatin1Char('/') + lowest.period;
}

QString formatTrafficGB(qint64 gb)
{
    if (gb < 1)
        return QStringLiteral("0 GB");
    if (gb < kGbPerTb)
        return QString::number(gb) + QStringLiteral(" GB");
    // 1536 GB gives "1.5 TB" and 2048 GB "2 TB"; 1025 GB is not a whole number of TB and rounds to
    // "1.0 TB".
    return oneDecimalUnlessWhole(double(gb) / kGbPerTb) + QStringLiteral(" TB");
}

namespace {

QString trafficAmount(double gb, const QString &gap)
{
    // The unit is picked before rounding, so 1023.96 GB prints as "1024.0" with GB, and 0.5 GB as
    // "512" with MB.
    if (gb >= double(kGbPerTb))
        return QString::number(gb / kGbPerTb, 'f', 1) + gap + QStringLiteral("TB");
    if (gb >= 1)
        return QString::number(gb, 'f', 1) + gap + QStringLiteral("GB");
    return QString::number(gb * kMbPerGb, 'f', 0) + gap + QStringLiteral("MB");
}

} // namespace

QString formatTrafficAmountCompact(double gb) { return trafficAmount(gb, QString()); }

QString formatTrafficAmount(double gb) { return trafficAmount(gb, QStringLiteral(" ")); }

QString planFeatureSummary(const Plan &plan, const l10n::AppLocalizations &texts)
{
    constexpr int kMaxFeatures = 2;
    const QString fallback = texts.globalPremiumNodes();
    if (!plan.content || plan.content->isEmpty())
        return fallback;
    const std::optional<util::Json> content = util::parseJson(*plan.content);
    if (!content || !content->is_array())
        return fallback;
    QStringList features;
    for (const util::Json &item : *content) {
        // The limit counts features kept, not items seen: [null, "A", "B"] still yields both A and
        // B.
        if (features.size() == kMaxFeatures)
            break;
        if (item.is_string()) {
            features << util::fromStd(item.get<std::string>());
        } else if (item.is_object() && item.contains("feature") && !item["feature"].is_null()) {
            const QString feature = panel::JsonRecordReader::textForm(item["feature"]);
            if (!feature.isEmpty())
                features << feature;
        }
    }
    return features.isEmpty() ? fallback : features.join(kFeatureSeparator);
}

Plan parsePlanLenient(const util::Json &item, bool keepOneTime)
{
    try {
        // A plan that passes the strict read is returned whole, so keepOneTime has an effect only
        // after that read has failed.
        return panel::planFromJson(item);
    } catch (const panel::RecordReadError &) {
    }
    const panel::JsonRecordReader read(item, QStringLiteral("plan"));
    Plan plan;
    plan.id = read.integer({"id"});
    plan.name = read.text({"name"});
    plan.transferEnable = read.integer({"transfer_enable"});
    plan.content = read.optionalText({"content"});
    // The multi-year prices are what a lenient read gives up.
    for (const Period &period : periods()) {
        const QLatin1String key(period.key);
        const bool multiYear = key == QLatin1String("two_year_price") || key == QLatin1String("three_year_price");
        // Skipped before the read, so a malformed value in these fields cannot fail the plan.
        if (multiYear || (key == QLatin1String("onetime_price") && !keepOneTime))
            continue;
        plan.*period.price = read.optionalCents({period.key});
    }
    return plan;
}

QList<Plan> parsePlansLenient(const QList<util::Json> &items, bool keepOneTime)
{
    QList<Plan> plans;
    // An item that fails even the tolerant read throws out of the loop, and no list is returned.
    for (const util::Json &item : items)
        plans << parsePlanLenient(item, keepOneTime);
    return plans;
}

} // namespace solvane::store
