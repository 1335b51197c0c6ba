/*
 * Records health results on node records and converts those records to and from JSON. The two node
 * types share the latency, health and count fields but differ in failure: a middleware node
 * tolerates two in a row, an API domain none. Reading fails when the address is missing or a field
 * has the wrong type, except that an unreadable time becomes none.
 */
#include "panel/middleware_node.h"

#include "panel/json_record_reader.h"

namespace solvane::panel {
namespace {

constexpr int kMarkedFailedCount = 3;

// A null counts as missing, since optionalText treats both alike; an empty text passes.
QString requiredText(const JsonRecordReader &read, const char *key)
{
    const std::optional<QString> text = read.optionalText({key});
    if (!text)
        throw RecordReadError(QStringLiteral("\"%1\" is missing").arg(QString::fromUtf8(key)));
    return *text;
}

} // namespace

QString nodeTimeToText(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::optional<QDateTime> nodeTimeFromJson(const util::Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    // Text without a zone is read as local time, matching nodeTimeToText: 12:00 UTC at UTC+2 is
    // stored as 14:00 and read back as the same moment.
    const QDateTime time = QDateTime::fromString(util::fromStd(value.get<std::string>()), Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

util::Json nodeTimeToJson(const std::optional<QDateTime> &time)
{
    if (!time)
        return nullptr;
    return util::toStd(nodeTimeToText(*time));
}

void NodeHealth::recordSuccess(qint64 latencyMs, const QDateTime &now)
{
    latency = latencyMs;
    healthy = true;
    failCount = 0;
    lastCheck = now;
}

void MiddlewareNode::recordFailure(const QDateTime &now)
{
    ++failCount;
    lastCheck = now;
    // Counts 1 and 2 leave health and latency alone; from 3 on the node is out of the ranking.
    if (failCount >= kFailuresUntilUnhealthy) {
        healthy = false;
        latency = -1;
    }
}

MiddlewareNode MiddlewareNode::fromJson(const util::Json &map)
{
    const JsonRecordReader read(map, QStringLiteral("middleware node"));
    MiddlewareNode node;
    node.url = requiredText(read, "url");
    // A record without a latency gets -1, so it is not rankable until measured even though it
    // defaults to healthy.
    node.latency = read.integer({"latency"}, -1);
    if (const util::Json *time = read.find({"last_check"}))
        node.lastCheck = nodeTimeFromJson(*time);
    node.healthy = read.boolean({"is_healthy"}, true);
    node.failCount = int(read.integer({"fail_count"}, 0));
    return node;
}

util::Json MiddlewareNode::toJson() const
{
    return util::Json{
        {"url", util::toStd(url)},
        {"latency", latency},
        {"last_check", nodeTimeToJson(lastCheck)},
        {"is_healthy", healthy},
        {"fail_count", failCount},
    };
}

void ApiDomainNode::recordFailure(const QDateTime &now)
{
    // One failure sets the count straight to 3, and repeated failures leave it there.
    failCount = kMarkedFailedCount;
    healthy = false;
    latency = -1;
    lastCheck = now;
}

ApiDomainNode ApiDomainNode::fromJson(const util::Json &map)
{
    const JsonRecordReader read(map, QStringLiteral("API domain node"));
    ApiDomainNode node;
    node.domain = requiredText(read, "domain");
    node.latency = read.integer({"latency"}, -1);
    node.healthy = read.boolean({"is_healthy"}, true);
    node.failCount = int(read.integer({"fail_count"}, 0));
    if (const util::Json *time = read.find({"last_check"}))
        node.lastCheck = nodeTimeFromJson(*time);
    if (const util::Json *time = read.find({"last_success"}))
        node.lastSuccess = nodeTimeFromJson(*time);
    return node;
}

util::Json ApiDomainNode::toJson() const
{
    return util::Json{
        {"domain", util::toStd(domain)},
        {"latency", latency},
        {"is_healthy", healthy},
        {"fail_count", failCount},
        {"last_check", nodeTimeToJson(lastCheck)},
        {"last_success", nodeTimeToJson(lastSuccess)},
    };
}

} // namespace solvane::panel
