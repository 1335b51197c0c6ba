#pragma once

#include "util/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace solvane::panel {

// The records read from the panel's answers. A key that is missing or null
// takes its default; a value of another type fails the whole read
// (RecordReadError). Money is in integer cents (a text holding a number is
// read as that number; beyond MoneyCents::kMaxAbsCents it fails the read),
// traffic in bytes (plans: GB), times in seconds since 1970-01-01 UTC.

// The account, from `user.info`.
struct UserInfo {
    QString email;
    qint64 total = 0;
    qint64 expires = 0;
    qint64 balance = 0;
    qint64 planId = 0;
    std::optional<QString> uuid;

    bool operator==(const UserInfo &) const = default;
};

// The subscription, from `user.info` and the `user.sub` data.
struct SubscriptionInfo {
    qint64 planId = 0;
    qint64 expires = 0;
    qint64 upload = 0;
    qint64 download = 0;
    qint64 total = 0;
    QString email;
    std::optional<QString> planName;
    std::optional<QString> skeinConfig;

    bool operator==(const SubscriptionInfo &) const = default;
};

// One plan of the store, read from a normalised plan map.
struct Plan {
    qint64 id = 0;
    QString name = QStringLiteral("Plan");
    qint64 transferEnable = 0;
    std::optional<QString> content;
    std::optional<qint64> monthPrice;
    std::optional<qint64> quarterPrice;
    std::optional<qint64> halfYearPrice;
    std::optional<qint64> yearPrice;
    std::optional<qint64> twoYearPrice;
    std::optional<qint64> threeYearPrice;
    std::optional<qint64> onetimePrice;

    bool operator==(const Plan &) const = default;
};

// One announcement, read from a normalised notice map.
struct Notice {
    QString title;
    QString content;
    std::optional<QDateTime> createdAt;

    bool operator==(const Notice &) const = default;
};

UserInfo userInfoFromJson(const util::Json &map);
// The subscription fields of a `user.info` map; skeinConfig stays absent.
SubscriptionInfo subscriptionInfoFromJson(const util::Json &map);
// The Skein configuration of `user.sub` data: "skein", else "skein_config",
// else "skein_config_json"; a text trimmed (none when empty), anything else as
// its JSON text.
std::optional<QString> skeinConfigFromUserSub(const util::Json &data);
Plan planFromJson(const util::Json &map);
Notice noticeFromJson(const util::Json &map);

// A notice time: seconds since 1970 (an integer, or a text of one), or an
// ISO 8601 text (UTC when it carries a zone, local time otherwise).
std::optional<QDateTime> parseNoticeTime(const util::Json &value);

} // namespace solvane::panel
