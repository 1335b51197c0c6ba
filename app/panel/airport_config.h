#pragma once

#include "panel/airport_branding.h"
#include "util/json.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace solvane::panel {

// The provider's switches and limits.
struct AirportFeatures {
    bool enableRegister = true;
    bool enablePayment = true;
    bool enableInvite = true;
    qint64 maxDevices = 3;
    double latencyMultiplier = 1.0;
    bool enableCheckin = true;
    bool enableTransfer = false;
    bool emailVerify = false;
    bool recaptchaEnable = false;
    QString recaptchaSiteKey;

    bool operator==(const AirportFeatures &) const = default;
};

struct SubscriptionSettings {
    qint64 updateInterval = 3600;
    QStringList formats{QStringLiteral("clash"), QStringLiteral("v2ray")};
    bool autoUpdate = true;

    bool operator==(const SubscriptionSettings &) const = default;
};

struct AirportAnnouncement {
    qint64 id = 0;
    QString content;
    std::optional<QString> title;
    qint64 updatedAt = 0;
    bool important = false;

    bool operator==(const AirportAnnouncement &) const = default;
};

// The provider's configuration as the bootstrap request, the stored copy or a
// key registration gives it.
struct AirportConfig {
    QString airportId;
    QString airportName;
    QString panelType = QStringLiteral("sspanel");
    std::optional<QString> inviteDomain;
    QStringList dnsList;
    QStringList apiDomains;
    AirportFeatures features;
    // Shared so that "the same branding object" can be told from an equal copy.
    std::shared_ptr<const AirportBranding> branding = std::make_shared<AirportBranding>();
    SubscriptionSettings subscription;
    std::optional<AirportAnnouncement> announcement;
};

// A missing or null key takes its default; a value of another type fails the
// whole read with RecordReadError. "service_id" and "service_name" win over
// "airport_id" and "airport_name", "invite_domain" over "panel_url".
AirportConfig airportConfigFromJson(const util::Json &map);
// The stored form: always "airport_id", "airport_name", "invite_domain"; the
// optional parts only when present (lists only when not empty).
util::Json airportConfigToJson(const AirportConfig &config);

} // namespace solvane::panel
