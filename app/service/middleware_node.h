#pragma once

#include "util/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace solvane::service {

// Times of the stored node lists: ISO 8601 text of the local time without a
// zone designator; an unreadable text reads as none.
QString nodeTimeToText(const QDateTime &time);
std::optional<QDateTime> nodeTimeFromJson(const util::Json &value);
util::Json nodeTimeToJson(const std::optional<QDateTime> &time);

// One middleware entry point and its measured health.
struct MiddlewareNode {
    // Consecutive failures (health checks and queries) that make a node unhealthy.
    static constexpr int kFailuresUntilUnhealthy = 3;

    QString url; // without a trailing "/"
    qint64 latency = -1; // milliseconds; -1 unknown or unhealthy
    std::optional<QDateTime> lastCheck;
    bool healthy = true;
    int failCount = 0;

    void recordSuccess(qint64 latencyMs, const QDateTime &now);
    // The third failure in a row makes the node unhealthy with latency -1.
    void recordFailure(const QDateTime &now);
    bool isRankable() const { return healthy && latency > 0; }

    // "url" is required; the other keys take their defaults when missing.
    // Throws RecordReadError.
    static MiddlewareNode fromJson(const util::Json &map);
    util::Json toJson() const;

    bool operator==(const MiddlewareNode &) const = default;
};

// One API domain of the airport configuration and its measured health.
struct ApiDomainNode {
    QString domain; // normalised: scheme in front, no trailing "/"
    qint64 latency = -1;
    bool healthy = true;
    int failCount = 0;
    std::optional<QDateTime> lastCheck;
    // Only read and written back.
    std::optional<QDateTime> lastSuccess;

    void recordSuccess(qint64 latencyMs, const QDateTime &now);
    // One failure is enough to make a domain unhealthy.
    void recordFailure(const QDateTime &now);
    bool isRankable() const { return healthy && latency > 0; }

    static ApiDomainNode fromJson(const util::Json &map);
    util::Json toJson() const;

    bool operator==(const ApiDomainNode &) const = default;
};

} // namespace solvane::service
