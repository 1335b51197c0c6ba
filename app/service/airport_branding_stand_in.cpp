// Reads and writes the branding object until the brand theme's own reader of
// AirportBranding is merged; that reader replaces this file.
#include "service/airport_config.h"

#include "service/json_record_reader.h"

#include <array>
#include <utility>

namespace solvane::service {
namespace {

using OptionalField = std::optional<QString> AirportBranding::*;

// Pairs a JSON key with the member it fills and drives both reading and writing, so an optional
// field listed here needs no further code. The size is spelled out and must match the rows: one
// row too many does not compile, while one too few leaves a pair of null key and null member
// pointer that both loops would use.
constexpr std::array<std::pair<const char *, OptionalField>, 23> kOptionalFields{{
    {"logo_url", &AirportBranding::logoUrl},
    {"secondary_color", &AirportBranding::secondaryColor},
    {"accent_color", &AirportBranding::accentColor},
    {"gradient_start", &AirportBranding::gradientStart},
    {"gradient_end", &AirportBranding::gradientEnd},
    {"surface_color", &AirportBranding::surfaceColor},
    {"card_color", &AirportBranding::cardColor},
    {"sidebar_color", &AirportBranding::sidebarColor},
    {"text_primary_color", &AirportBranding::textPrimaryColor},
    {"text_secondary_color", &AirportBranding::textSecondaryColor},
    {"success_color", &AirportBranding::successColor},
    {"warning_color", &AirportBranding::warningColor},
    {"error_color", &AirportBranding::errorColor},
    {"latency_low_color", &AirportBranding::latencyLowColor},
    {"latency_medium_color", &AirportBranding::latencyMediumColor},
    {"latency_high_color", &AirportBranding::latencyHighColor},
    {"support_url", &AirportBranding::supportUrl},
    {"website_url", &AirportBranding::websiteUrl},
    {"telegram_url", &AirportBranding::telegramUrl},
    {"qq_group", &AirportBranding::qqGroup},
    {"help_url", &AirportBranding::helpUrl},
    {"terms_url", &AirportBranding::termsUrl},
    {"privacy_url", &AirportBranding::privacyUrl},
}};

} // namespace

AirportBranding brandingFromJson(const util::Json &map)
{
    const JsonRecordReader read(map, QStringLiteral("branding"));
    AirportBranding branding;
    // The defaults come from the freshly built branding, so the struct stays the one place where
    // they are written.
    branding.appName = read.text({"app_name"}, branding.appName);
    branding.primaryColor = read.text({"primary_color"}, branding.primaryColor);
    branding.buttonStyle = read.text({"button_style"}, branding.buttonStyle);
    branding.homeLayout = read.text({"home_layout"}, branding.homeLayout);
    // The member pointer selects the field: the row for "logo_url" assigns branding.logoUrl.
    for (const auto &[key, field] : kOptionalFields)
        branding.*field = read.optionalText({key});
    return branding;
}

util::Json brandingToJson(const AirportBranding &branding)
{
    // Each inner pair starts with a string, which makes the JSON library build an object here and
    // not an array. These four keys are written even when they hold their defaults.
    util::Json json{
        {"app_name", util::toStd(branding.appName)},
        {"primary_color", util::toStd(branding.primaryColor)},
        {"button_style", util::toStd(branding.buttonStyle)},
        {"home_layout", util::toStd(branding.homeLayout)},
    };
    for (const auto &[key, field] : kOptionalFields) {
        // No key is added for an unset field, not even a null: with only logoUrl set, the object
        // has five keys.
        if (branding.*field)
            json[key] = util::toStd(*(branding.*field));
    }
    return json;
}

} // namespace solvane::service
