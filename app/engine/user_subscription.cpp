/*
 * Converts a subscription record to JSON and back, and local times to text and back. Writing uses
 * one fixed form, while reading accepts a wider range of ISO-8601 texts and brings them all to
 * local time. Reading is strict about the record: a missing id, url or addedAt, or a time that
 * cannot be understood, throws an error that names the field but not its value.
 */
#include "engine/user_subscription.h"

#include "panel/json_record_reader.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace solvane::engine {
namespace {

const QString kRecordName = QStringLiteral("subscription");

// Absent and unreadable are kept apart: the first gives none, the second throws, so a damaged
// lastUpdatedAt is not mistaken for "never refreshed".
std::optional<QDateTime> optionalTime(const panel::JsonRecordReader &reader, const char *key)
{
    const std::optional<QString> text = reader.optionalText({key});
    if (!text)
        return std::nullopt;
    const std::optional<QDateTime> time = parseLocalTimeText(*text);
    if (!time)
        throw panel::RecordReadError(QStringLiteral("%1: \"%2\" is not a date-time").arg(kRecordName, QString::fromLatin1(key)));
    return time;
}

QString requiredText(const panel::JsonRecordReader &reader, const char *key)
{
    const std::optional<QString> text = reader.optionalText({key});
    if (!text)
        throw panel::RecordReadError(QStringLiteral("%1: \"%2\" is missing").arg(kRecordName, QString::fromLatin1(key)));
    return *text;
}

} // namespace

util::Json UserSubscription::toJson() const
{
    util::Json json = util::Json::object();
    json["id"] = util::toStd(id);
    json["url"] = util::toStd(url);
    json["name"] = util::toStd(name);
    json["addedAt"] = util::toStd(localTimeText(addedAt));
    // Written as null when there was no refresh, so the set of keys is the same for each record.
    json["lastUpdatedAt"] = lastUpdatedAt ? util::Json(util::toStd(localTimeText(*lastUpdatedAt))) : util::Json();
    json["nodeCount"] = nodeCount;
    return json;
}

UserSubscription UserSubscription::fromJson(const util::Json &json)
{
    const panel::JsonRecordReader reader(json, kRecordName);
    UserSubscription record;
    record.id = requiredText(reader, "id");
    record.url = requiredText(reader, "url");
    record.name = reader.text({"name"});
    const std::optional<QDateTime> addedAt = optionalTime(reader, "addedAt");
    if (!addedAt)
        throw panel::RecordReadError(kRecordName + QStringLiteral(": \"addedAt\" is missing"));
    record.addedAt = *addedAt;
    record.lastUpdatedAt = optionalTime(reader, "lastUpdatedAt");
    record.nodeCount = reader.integer({"nodeCount"});
    return record;
}

QString localTimeText(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

std::optional<QDateTime> parseLocalTimeText(const QString &text)
{
    // Groups 1 to 3 are the date, 4 to 6 the time, 7 the fraction and 8 the zone. Time, seconds,
    // fraction and zone may be left out, but a zone needs a time before it.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d\d)-(\d\d)(?:[T ](\d\d):(\d\d)(?::(\d\d)(?:[.,](\d+))?)?(Z|z|[+-]\d\d(?::?\d\d)?)?)?$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // Brings the fraction to exactly three digits of milliseconds: "5" becomes 500, "123456"
    // becomes 123 and none becomes 0.
    const QString fraction = match.captured(7).left(3).leftJustified(3, QLatin1Char('0'));
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(), fraction.toInt());
    // The pattern checks only digits; this rejects dates and times that do not exist, such as
    // 2024-02-30 or 25:00. Groups that did not match read as 0, so a bare date is midnight.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    const QString zone = match.captured(8);
    if (zone.isEmpty())
        return QDateTime(date, time);
    int offsetSeconds = 0;
    if (zone.compare(QLatin1String("z"), Qt::CaseInsensitive) != 0) {
        const QString digits = zone.mid(1).remove(QLatin1Char(':'));
        // "+05:30" becomes "0530", then (5 * 60 + 30) * 60 = 19800 seconds. "+05" has no minutes,
        // which read as 0, giving 18000.
        offsetSeconds = (digits.left(2).toInt() * 60 + digits.mid(2).toInt()) * 60;
        if (zone.startsWith(QLatin1Char('-')))
            offsetSeconds = -offsetSeconds;
    }
    const QDateTime zoned(date, time, QTimeZone(offsetSeconds));
    // An offset beyond what QTimeZone supports, such as +99:00, passes the pattern and is caught
    // here.
    if (!zoned.isValid())
        return std::nullopt;
    return zoned.toLocalTime();
}

} // namespace solvane::engine
