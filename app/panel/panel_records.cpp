/*
 * Turns the JSON maps of the panel's answers into plain records. Each reader builds a
 * JsonRecordReader under the name of its record, then asks it for one field after another; keys
 * listed together are alternatives for the same value. Nothing is shared between calls, and a
 * record starts from the defaults in its struct. Notice times go through parseNoticeTime, which
 * gives no time for a value it cannot read instead of failing the notice.
 */
#include "panel/panel_records.h"

#include "panel/json_record_reader.h"

namespace solvane::panel {
namespace {

// Past the year 9999.
constexpr qint64 kLastNoticeSecond = 253'402'300'799;

std::optional<QDateTime> localTimeOfSeconds(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
}

// The text is a copy, so replacing the space changes nothing for the caller. A date alone, such as
// "2024-05-01", has 10 characters and is left as it is.
std::optional<QDateTime> parseIsoTime(QString text)
{
    // "2024-05-01 10:00:00" is ISO 8601 with a space for the "T".
    if (text.size() > 10 && text.at(10) == QLatin1Char(' '))
        text[10] = QLatin1Char('T');
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    // A text without a zone parses as local time and stays so; "2024-05-01T10:00:00+02:00" carries
    // one and becomes 08:00 UTC.
    if (time.timeSpec() == Qt::LocalTime)
        return time;
    return time.toUTC();
}

} // namespace

UserInfo userInfoFromJson(const util::Json &map)
{
    const JsonRecordReader read(map, QStringLiteral("user"));
    UserInfo info;
    info.email = read.text({"email"});
    info.total = read.integer({"total", "transfer_enable"});
    info.expires = read.integer({"expires", "expired_at"});
    info.balance = read.cents({"balance"});
    info.planId = read.integer({"plan_id"});
    info.uuid = read.anyText({"uuid"});
    // UserInfo has no field for the avatar; the call is made for its check alone.
    read.checkText({"avatar_url"});
    return info;
}

SubscriptionInfo subscriptionInfoFromJson(const util::Json &map)
{
    const JsonRecordReader read(map, QStringLiteral("subscription"));
    SubscriptionInfo info;
    info.planId = read.integer({"plan_id"});
    info.expires = read.integer({"expires", "expired_at"});
    info.upload = read.integer({"upload", "u"});
    info.download = read.integer({"download", "d"});
    info.total = read.integer({"total", "transfer_enable"});
    info.email = read.text({"email"});
    info.planName = read.optionalText({"plan", "plan_name"});
    return info;
}

std::optional<QString> skeinConfigFromUserSub(const util::Json &data)
{
    const JsonRecordReader read(data, QStringLiteral("user.sub"));
    const util::Json *value = read.find({"skein", "skein_config", "skein_config_json"});
    if (!value)
        return std::nullopt;
    // Only the one value found is looked at: a blank text gives none, without a second lookup
    // under the other keys.
    if (value->is_string()) {
        const QString text = util::fromStd(value->get<std::string>()).trimmed();
        return text.isEmpty() ? std::nullopt : std::optional(text);
    }
    return util::fromStd(value->dump());
}

Plan planFromJson(const util::Json &map)
{
    const JsonRecordReader read(map, QStringLiteral("plan"));
    Plan plan;
    plan.id = read.integer({"id"});
    // Hands the reader the struct's own default, "Plan", for a map without a name.
    plan.name = read.text({"name"}, plan.name);
    plan.transferEnable = read.integer({"transfer_enable"});
    plan.content = read.optionalText({"content"});
    // An absent price stays absent, so it can be told from a price of 0.
    plan.monthPrice = read.optionalCents({"month_price"});
    plan.quarterPrice = read.optionalCents({"quarter_price"});
    plan.halfYearPrice = read.optionalCents({"half_year_price"});
    plan.yearPrice = read.optionalCents({"year_price"});
    plan.twoYearPrice = read.optionalCents({"two_year_price"});
    plan.threeYearPrice = read.optionalCents({"three_year_price"});
    plan.onetimePrice = read.optionalCents({"onetime_price"});
    read.checkCents({"reset_price"});
    read.checkInteger({"reset_traffic_method"});
    return plan;
}

Notice noticeFromJson(const util::Json &map)
{
    const JsonRecordReader read(map, QStringLiteral("notice"));
    Notice notice;
    read.checkInteger({"id"});
    notice.title = read.anyText({"title"}).value_or(QString());
    notice.content = read.anyText({"content"}).value_or(QString());
    // A created_at that cannot be read as a time leaves createdAt empty; the notice is still
    // returned.
    if (const util::Json *created = read.find({"created_at"}))
        notice.createdAt = parseNoticeTime(*created);
    return notice;
}

std::optional<QDateTime> parseNoticeTime(const util::Json &value)
{
    if (value.is_number_integer()) {
        // An unsigned JSON number can be larger than qint64 holds, so it is compared as quint64
        // before it is narrowed.
        if (value.is_number_unsigned() && value.get<quint64>() > quint64(kLastNoticeSecond))
            return std::nullopt;
        const qint64 seconds = value.get<qint64>();
        // The upper bound also turns away milliseconds: 1714557600 is 2024-05-01 10:00 UTC, while
        // 1714557600000 lies beyond the limit and gives no time.
        if (seconds > kLastNoticeSecond || seconds <= 0)
            return std::nullopt;
        return localTimeOfSeconds(seconds);
    }
    if (value.is_string()) {
        const QString text = util::fromStd(value.get<std::string>());
        if (text.isEmpty())
            return std::nullopt;
        // ISO comes first; a text of digits alone, such as "1714557600", has no date separators,
        // fails there and is then read as seconds.
        if (const std::optional<QDateTime> time = parseIsoTime(text))
            return time;
        bool ok = false;
        const qint64 seconds = text.toLongLong(&ok);
        if (ok && seconds > 0 && seconds < kLastNoticeSecond)
            return localTimeOfSeconds(seconds);
    }
    return std::nullopt;
}

} // namespace solvane::panel
