#pragma once

#include "util/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace solvane::panel {

// Times of the stored node lists: ISO 8601 text of the local time without a
// zone designator; an unreadable text reads as none.
QString nodeTimeToText(const QDateTime &time);
std::optional<QDateTime> nodeTimeFromJson(const util::Json &value);
util::Json nodeTimeToJson(const std::optional<QDateTime> &time);

// The measured health of an entry point or API domain.
struct NodeHealth {
    qint64 latency = -1; // milliseconds; -1 unknown or unhealthy
    bool healthy = true;
    int failCount = 0;
    std::optional<QDateTime> lastCheck;

    void recordSuccess(qint64 latencyMs, const QDateTime &now);
    // A healthy node with a measured latency takes part in the ranking.
    bool isRankable() const { return healthy && latency > 0; }

    bool operator==(const NodeHealth &) const = default;
};

// One middleware entry point and its measured health.
struct MiddlewareNode : NodeHealth {
    // Consecutive failures (health checks and queries) that make a node unhealthy.
    static constexpr int kFailuresUntilUnhealthy = 3;

    QString url; // without a trailing "/"

    // The third failure in a row makes the node unhealthy with latency -1.
    void recordFailure(const QDateTime &now);

    // "url" is required; the other keys take their defaults when missing.
    // Throws RecordReadError.
    static MiddlewareNode fromJson(const util::Json &map);
    util::Json toJson() const;

    bool operator==(const MiddlewareNode &) const = default;
};

// One API domain of the airport configuration and its measured health.
struct ApiDomainNode : NodeHealth {
    QString domain; // normalised: scheme in front, no trailing "/"
    // Only read and written back.
    std::optional<QDateTime> lastSuccess;

    // One failure is enough to make a domain unhealthy.
    void recordFailure(const QDateTime &now);

    static ApiDomainNode fromJson(const util::Json &map);
    util::Json toJson() const;

    bool operator==(const ApiDomainNode &) const = default;
};

} // namespace solvane::panel
