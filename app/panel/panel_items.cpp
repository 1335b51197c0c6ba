/*
 * Turns panel list items, whose field names vary, into maps with one fixed set of keys per kind.
 * normalizeItems walks data["items"] and calls the given function on each element; the normalisers
 * fill their keys mainly through take, which asks firstOf for the first source holding a value.
 * Order statuses are reduced to a number by orderStatusValue on the way.
 */
#include "panel/panel_items.h"

#include "panel/json_record_reader.h"

#include <array>
#include <initializer_list>

namespace solvane::panel {
namespace {

using Keys = std::initializer_list<const char *>;

// The first source holding a value, else fallback.
util::Json firstOf(const util::Json &item, Keys sources, const util::Json &fallback = nullptr)
{
    // Sources are tried in the order given, so an earlier name wins. A null is passed over, but 0
    // and "" are values: {"created_at": null, "createdAt": 5} gives 5, and {"created_at": 0,
    // "createdAt": 5} gives 0.
    for (const char *key : sources) {
        const auto it = item.find(key);
        if (it != item.end() && !it->is_null())
            return *it;
    }
    return fallback;
}

void take(util::Json &map, const util::Json &item, const char *key, Keys sources, const util::Json &fallback = nullptr)
{
    // The key is written even when no source has a value, so readers of the map find it with null
    // or the fallback.
    map[key] = firstOf(item, sources, fallback);
}

} // namespace

util::Json normalizeNoticeItem(const util::Json &item)
{
    util::Json map = util::Json::object();
    take(map, item, "id", {"id"});
    take(map, item, "title", {"title"});
    take(map, item, "content", {"content"});
    take(map, item, "created_at", {"created_at", "createdAt"});
    take(map, item, "updated_at", {"updated_at", "updatedAt"});
    return map;
}

util::Json normalizePlanItem(const util::Json &item)
{
    util::Json map = util::Json::object();
    take(map, item, "id", {"id"});
    take(map, item, "name", {"name"});
    take(map, item, "content", {"content"});
    take(map, item, "month_price", {"month_price", "month"});
    take(map, item, "quarter_price", {"quarter_price", "quarter"});
    take(map, item, "half_year_price", {"half_year_price", "half_year"});
    take(map, item, "year_price", {"year_price", "year"});
    take(map, item, "two_year_price", {"two_year_price", "two_year"});
    take(map, item, "three_year_price", {"three_year_price", "three_year"});
    take(map, item, "onetime_price", {"onetime_price", "onetime"});
    take(map, item, "reset_price", {"reset_price", "reset"});
    take(map, item, "transfer_enable", {"transfer_enable", "transfer"}, 0);
    take(map, item, "group", {"group"});
    take(map, item, "price", {"price"});
    take(map, item, "reset_traffic_method", {"reset_traffic_method"});
    return map;
}

util::Json normalizeOrderItem(const util::Json &item)
{
    util::Json map = util::Json::object();
    take(map, item, "trade_no", {"trade_no", "tradeNo", "oid"}, "");
    take(map, item, "total_amount", {"total_amount", "totalAmount", "amount"}, 0);
    map["status"] = orderStatusValue(firstOf(item, {"status"}));
    take(map, item, "created_at", {"created_at", "createdAt"});
    const util::Json plan = firstOf(item, {"plan"});
    const util::Json planName = firstOf(item, {"plan_name"});
    // A plan object wins over "plan_name"; a name alone is wrapped, so "Basic" becomes {"name":
    // "Basic"}. A plan that is not an object is ignored.
    if (plan.is_object())
        map["plan"] = plan;
    else if (!planName.is_null())
        map["plan"] = util::Json{{"name", planName}};
    else
        map["plan"] = nullptr;
    take(map, item, "period", {"period"});
    take(map, item, "type", {"type"});
    take(map, item, "plan_id", {"plan_id", "planId"});
    take(map, item, "paid_at", {"paid_at", "paidAt"});
    return map;
}

qint64 orderStatusValue(const util::Json &value)
{
    // The position is the status number, so the order of the names must not change: "completed"
    // gives 3.
    static constexpr std::array kNames{"pending", "processing", "cancelled", "completed", "discounted"};
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_null())
        return 0;
    if (value.is_string()) {
        const std::string &text = value.get_ref<const std::string &>();
        for (qsizetype i = 0; i < qsizetype(kNames.size()); ++i) {
            if (text == kNames[size_t(i)])
                return i;
        }
    }
    bool ok = false;
    const qint64 number = JsonRecordReader::textForm(value).toLongLong(&ok);
    // What does not parse as an integer ends as 0, the same number as "pending".
    return ok ? number : 0;
}

QList<util::Json> normalizeItems(const util::Json &data, util::Json (*normalize)(const util::Json &item))
{
    QList<util::Json> maps;
    if (!data.is_object())
        return maps;
    const auto items = data.find("items");
    if (items == data.end() || !items->is_array())
        return maps;
    for (const util::Json &item : *items) {
        // One malformed element fails the whole call and drops the maps built so far, whereas a
        // missing "items" list just gives an empty result.
        if (!item.is_object())
            throw RecordReadError(QStringLiteral("items: an element is not an object"));
        maps.append(normalize(item));
    }
    return maps;
}

} // namespace solvane::panel
