/*
 * Turns a history record into a JSON object and back, and trims the access log a record carries.
 * Reading goes through small typed getters that treat a missing key and a JSON null alike, as no
 * value, and throw when a value has the wrong kind. Writing leaves unset optional fields out, so
 * they read back as unset. The log is private to the record, so both reading and direct use pass
 * through setAccessLog() and its limit.
 */
#include "settings/session_record.h"

#include "platform/clock.h"

#include <cmath>

namespace solvane::settings {
namespace {

using util::Json;

// ISO 8601 of the local time without a zone designator.
const QString kDateFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");

[[noreturn]] void wrongKind(const char *key, const char *expected)
{
    throw SessionRecordError(std::string("\"") + key + "\" is not " + expected);
}

// The pointer leads into object itself, so it holds only while object lives and stays unchanged.
const Json *present(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

// Any value as text: a string as it is, anything else as its JSON form.
std::optional<QString> textOf(const Json &object, const char *key)
{
    const Json *value = present(object, key);
    if (!value)
        return std::nullopt;
    return value->is_string() ? util::fromStd(value->get<std::string>()) : util::dumpJson(*value);
}

std::optional<double> realOf(const Json &object, const char *key)
{
    const Json *value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        wrongKind(key, "a number");
    return value->get<double>();
}

// A number with its fraction dropped.
std::optional<qint64> wholeOf(const Json &object, const char *key)
{
    const Json *value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        wrongKind(key, "a number");
    if (value->is_number_float()) {
        const double real = value->get<double>();
        // The bound lies below 2^63 (about 9.22e18), so the cast cannot overflow; infinities and
        // NaN are refused first. In range, 12.9 becomes 12 and -12.9 becomes -12.
        if (!std::isfinite(real) || std::fabs(real) >= 9.0e18)
            wrongKind(key, "a whole number in range");
        return static_cast<qint64>(real);
    }
    return value->get<qint64>();
}

QDateTime parseDate(const QString &text)
{
    QString iso = text.trimmed();
    // "2024-05-01 10:00:00" is ISO 8601 too.
    if (iso.size() > 10 && iso.at(10) == QLatin1Char(' '))
        iso[10] = QLatin1Char('T');
    QDateTime date = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!date.isValid()) {
        const QDate day = QDate::fromString(iso, Qt::ISODate);
        if (day.isValid())
            date = day.startOfDay();
    }
    // A text with a zone, such as "2024-05-01T10:00:00Z", is converted here; one without a zone
    // was already taken as local time.
    return date.isValid() ? date.toLocalTime() : QDateTime();
}

QDateTime now() { return QDateTime::fromMSecsSinceEpoch(platform::Clock::instance().nowMs()); }

} // namespace

void SessionRecord::setAccessLog(const std::optional<util::Json> &entries)
{
    // Cleared before the checks, so that a value that is no list also removes an earlier log.
    m_accessLog.reset();
    if (!entries || !entries->is_array())
        return;
    Json kept = Json::array();
    for (const Json &entry : *entries) {
        if (entry.is_object())
            kept.push_back(entry);
    }
    // Counted after the filter, so dropped entries take no place: of 1,200 objects the first 200
    // go and the last 1,000 stay.
    if (kept.size() > std::size_t(kAccessLogLimit))
        kept.erase(kept.begin(), kept.end() - kAccessLogLimit);
    m_accessLog = std::move(kept);
}

Json sessionRecordToJson(const SessionRecord &record)
{
    Json json = Json::object();
    // The format carries no zone, so the time must be local before it is written; parseDate()
    // reads it back as local.
    json["date"] = util::toStd(record.date.toLocalTime().toString(kDateFormat));
    json["node"] = util::toStd(record.node);
    json["uploadMb"] = record.uploadMb;
    json["downloadMb"] = record.downloadMb;
    json["durationSeconds"] = record.durationSeconds;
    if (record.server)
        json["server"] = util::toStd(*record.server);
    if (record.port)
        json["port"] = *record.port;
    if (record.protocol)
        json["protocol"] = util::toStd(*record.protocol);
    if (record.network)
        json["network"] = util::toStd(*record.network);
    if (record.accessLog() && !record.accessLog()->empty())
        json["accessLog"] = *record.accessLog();
    return json;
}

SessionRecord sessionRecordFromJson(const Json &json)
{
    if (!json.is_object())
        throw SessionRecordError("the entry is not an object");
    SessionRecord record;

    const Json *date = present(json, "date");
    if (date && !date->is_string())
        wrongKind("date", "text");
    record.date = date ? parseDate(util::fromStd(date->get<std::string>())) : QDateTime();
    if (!record.date.isValid())
        record.date = now();

    // The text fields take any kind of value: a stored number 12 reads as "12" rather than
    // failing.
    record.node = textOf(json, "node").value_or(QString());
    record.uploadMb = realOf(json, "uploadMb").value_or(0.0);
    record.downloadMb = realOf(json, "downloadMb").value_or(0.0);
    record.durationSeconds = wholeOf(json, "durationSeconds").value_or(0);
    record.server = textOf(json, "server");
    record.port = wholeOf(json, "port");
    record.protocol = textOf(json, "protocol");
    record.network = textOf(json, "network");

    if (const Json *log = present(json, "accessLog")) {
        if (!log->is_array())
            wrongKind("accessLog", "a list");
        // Checked here because setAccessLog() drops entries that are no objects without a word; a
        // damaged log is to be reported instead.
        for (const Json &entry : *log) {
            if (!entry.is_object())
                wrongKind("accessLog", "a list of objects");
        }
        record.setAccessLog(*log);
    }
    return record;
}

} // namespace solvane::settings
