#pragma once

#include "util/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace solvane::engine {

// One subscription the user added in free mode: a subscription URL or a share
// link text. Kept in the preferences as JSON with the keys id, url, name,
// addedAt, lastUpdatedAt and nodeCount, in this order; times are local time
// without a zone ("2024-05-01T09:30:00.250").
struct UserSubscription {
    QString id;
    QString url;
    QString name;
    QDateTime addedAt;
    std::optional<QDateTime> lastUpdatedAt; // the last refresh that stored nodes
    qint64 nodeCount = 0;

    util::Json toJson() const;
    // Throws service::RecordReadError naming the field that cannot be read
    // (never its value: the URL may carry an access token).
    static UserSubscription fromJson(const util::Json &json);

    bool operator==(const UserSubscription &other) const = default;
};

// Local time as "yyyy-MM-ddTHH:mm:ss.zzz".
QString localTimeText(const QDateTime &time);
// An ISO-8601 date or date-time; without a zone it is local time, with "Z" or
// an offset it is converted to local time. None when it cannot be read.
std::optional<QDateTime> parseLocalTimeText(const QString &text);

} // namespace solvane::engine
