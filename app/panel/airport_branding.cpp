/*
 * Converts the branding object to and from JSON by walking one table that pairs each key with a
 * pointer to its member. Reading starts from a default object and overwrites what the JSON
 * supplies, so a key added to the table is handled in both directions. The kind of member pointer
 * decides whether a key may be left out when writing.
 */
#include "panel/airport_branding.h"

#include <variant>

namespace solvane::panel {
namespace {

using Always = QString AirportBranding::*;
using WhenPresent = std::optional<QString> AirportBranding::*;

// A plain QString member is written every time, an optional one only when it holds a value.
struct Field {
    const char *key;
    std::variant<Always, WhenPresent> member;
};

// Every key of the branding object, in reading and writing order.
const Field kFields[] = {
    {"app_name", &AirportBranding::appName},
    {"logo_url", &AirportBranding::logoUrl},
    {"primary_color", &AirportBranding::primaryColor},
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
    {"button_style", &AirportBranding::buttonStyle},
    {"home_layout", &AirportBranding::homeLayout},
    {"support_url", &AirportBranding::supportUrl},
    {"website_url", &AirportBranding::websiteUrl},
    {"telegram_url", &AirportBranding::telegramUrl},
    {"qq_group", &AirportBranding::qqGroup},
    {"help_url", &AirportBranding::helpUrl},
    {"terms_url", &AirportBranding::termsUrl},
    {"privacy_url", &AirportBranding::privacyUrl},
};

} // namespace

AirportBranding AirportBranding::fromJson(const util::Json &json)
{
    AirportBranding branding;
    if (json.is_null())
        return branding;
    if (!json.is_object())
        throw AirportConfigFormatError("branding: expected an object");
    // The loop looks up known keys only, so unknown keys in the object are ignored and are not
    // written back by toJson.
    for (const Field &field : kFields) {
        const auto it = json.find(field.key);
        if (it == json.end() || it->is_null())
            continue;
        if (!it->is_string())
            throw AirportConfigFormatError(std::string("branding.") + field.key + ": expected a text");
        const QString text = util::fromStd(it->get<std::string>());
        // The generic lambda is compiled for both pointer kinds; assigning to an optional member
        // also marks it as present.
        std::visit([&](auto member) { branding.*member = text; }, field.member);
    }
    return branding;
}

util::Json AirportBranding::toJson() const
{
    util::Json json = util::Json::object();
    for (const Field &field : kFields) {
        if (const auto *always = std::get_if<Always>(&field.member)) {
            json[field.key] = util::toStd(this->**always);
        } else {
            const std::optional<QString> &value = this->*std::get<WhenPresent>(field.member);
            // Presence counts, not content: a "logo_url" of "" is read as a present empty text and
            // written back as "", while a missing one stays out.
            if (value)
                json[field.key] = util::toStd(*value);
        }
    }
    return json;
}

} // namespace solvane::panel
