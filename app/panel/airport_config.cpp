/*
 * Translates the airport configuration between JSON and its structs, one pair of helpers for each
 * nested section. Reading goes through JsonRecordReader, and each section gets a reader with its
 * own name. Writing uses one fixed set of key names, whichever alias the value was read from, so
 * the output can be read back by the same code.
 */
#include "panel/airport_config.h"

#include "panel/json_record_reader.h"

namespace solvane::panel {
namespace {

// Fallbacks come from a freshly built AirportFeatures, so the defaults are kept in one place, the
// struct's initialisers. Without "max_devices", for example, the result keeps 3.
AirportFeatures featuresFromJson(const util::Json &map)
{
    const JsonRecordReader read(map, QStringLiteral("features"));
    AirportFeatures features;
    features.enableRegister = read.boolean({"enable_register"}, features.enableRegister);
    features.enablePayment = read.boolean({"enable_payment"}, features.enablePayment);
    features.enableInvite = read.boolean({"enable_invite"}, features.enableInvite);
    features.maxDevices = read.integer({"max_devices"}, features.maxDevices);
    features.latencyMultiplier = read.real({"latency_multiplier"}, features.latencyMultiplier);
    features.enableCheckin = read.boolean({"enable_checkin"}, features.enableCheckin);
    features.enableTransfer = read.boolean({"enable_transfer"}, features.enableTransfer);
    features.emailVerify = read.boolean({"email_verify"}, features.emailVerify);
    features.recaptchaEnable = read.boolean({"recaptcha_enable"}, features.recaptchaEnable);
    // An absent site key becomes an empty text, and featuresToJson then writes the key with that
    // empty text.
    features.recaptchaSiteKey = read.anyText({"recaptcha_site_key"}).value_or(QString());
    return features;
}

util::Json featuresToJson(const AirportFeatures &features)
{
    return util::Json{
        {"enable_register", features.enableRegister},
        {"enable_payment", features.enablePayment},
        {"enable_invite", features.enableInvite},
        {"max_devices", features.maxDevices},
        {"latency_multiplier", features.latencyMultiplier},
        {"enable_checkin", features.enableCheckin},
        {"enable_transfer", features.enableTransfer},
        {"email_verify", features.emailVerify},
        {"recaptcha_enable", features.recaptchaEnable},
        {"recaptcha_site_key", util::toStd(features.recaptchaSiteKey)},
    };
}

SubscriptionSettings subscriptionFromJson(const util::Json &map)
{
    const JsonRecordReader read(map, QStringLiteral("subscription"));
    SubscriptionSettings settings;
    settings.updateInterval = read.integer({"update_interval"}, settings.updateInterval);
    // Without "formats" the list stays "clash" and "v2ray", as the struct sets it.
    settings.formats = read.textList({"formats"}, settings.formats);
    settings.autoUpdate = read.boolean({"auto_update"}, settings.autoUpdate);
    return settings;
}

util::Json textListToJson(const QStringList &list)
{
    // Starts from an explicit array, because a default-built Json is null and an empty list would
    // then be written as null and not as [].
    util::Json json = util::Json::array();
    for (const QString &item : list)
        json.push_back(util::toStd(item));
    return json;
}

util::Json subscriptionToJson(const SubscriptionSettings &settings)
{
    return util::Json{
        {"update_interval", settings.updateInterval},
        {"formats", textListToJson(settings.formats)},
        {"auto_update", settings.autoUpdate},
    };
}

AirportAnnouncement announcementFromJson(const util::Json &map)
{
    const JsonRecordReader read(map, QStringLiteral("announcement"));
    AirportAnnouncement announcement;
    announcement.id = read.integer({"id"});
    announcement.content = read.text({"content"});
    announcement.title = read.optionalText({"title"});
    announcement.updatedAt = read.integer({"updated_at"});
    announcement.important = read.boolean({"important"}, false);
    return announcement;
}

util::Json announcementToJson(const AirportAnnouncement &announcement)
{
    util::Json json{{"id", announcement.id}, {"content", util::toStd(announcement.content)}};
    // The title is the one part left out when absent; the other keys are written even when they
    // hold defaults.
    if (announcement.title)
        json["title"] = util::toStd(*announcement.title);
    json["updated_at"] = announcement.updatedAt;
    json["important"] = announcement.important;
    return json;
}

} // namespace

AirportConfig airportConfigFromJson(const util::Json &map)
{
    const JsonRecordReader read(map, QStringLiteral("airport configuration"));
    AirportConfig config;
    // The first key listed is preferred. A map with "service_id" of "A" and "airport_id" of "B"
    // gives "A", and airportConfigToJson later stores it under "airport_id".
    config.airportId = read.text({"service_id", "airport_id"});
    config.airportName = read.text({"service_name", "airport_name"});
    config.panelType = read.text({"panel_type"}, config.panelType);
    config.inviteDomain = read.optionalText({"invite_domain", "panel_url"});
    config.dnsList = read.textList({"dns_list"});
    config.apiDomains = read.textList({"api_domains"});
    config.features = featuresFromJson(read.object({"features"}));
    // Branding has its own parser with its own exception type. It is turned into RecordReadError
    // so that callers see one kind of failure for the whole read, with a text such as "airport
    // configuration: branding.logo_url: expected a text".
    try {
        config.branding = std::make_shared<const AirportBranding>(AirportBranding::fromJson(read.object({"branding"})));
    } catch (const AirportConfigFormatError &error) {
        throw RecordReadError(QStringLiteral("airport configuration: ") + QString::fromUtf8(error.what()));
    }
    config.subscription = subscriptionFromJson(read.object({"subscription"}));
    // The check keeps "no announcement" apart from an announcement made of defaults; reading the
    // section unconditionally would set the optional every time.
    if (read.has({"announcement"}))
        config.announcement = announcementFromJson(read.object({"announcement"}));
    return config;
}

util::Json airportConfigToJson(const AirportConfig &config)
{
    util::Json json{
        {"airport_id", util::toStd(config.airportId)},
        {"airport_name", util::toStd(config.airportName)},
        {"panel_type", util::toStd(config.panelType)},
    };
    if (config.inviteDomain)
        json["invite_domain"] = util::toStd(*config.inviteDomain);
    // An empty list is left out and reads back as an empty list, so nothing is lost.
    if (!config.dnsList.isEmpty())
        json["dns_list"] = textListToJson(config.dnsList);
    if (!config.apiDomains.isEmpty())
        json["api_domains"] = textListToJson(config.apiDomains);
    json["features"] = featuresToJson(config.features);
    // The pointer can be null in a configuration built by hand; default branding is written then,
    // so the stored form has the section in every case.
    json["branding"] = (config.branding ? *config.branding : AirportBranding{}).toJson();
    json["subscription"] = subscriptionToJson(config.subscription);
    if (config.announcement)
        json["announcement"] = announcementToJson(*config.announcement);
    return json;
}

} // namespace solvane::panel
