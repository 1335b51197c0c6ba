#pragma once

#include "util/json.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace solvane::panel {

// A configuration value of the wrong type: the whole configuration is unreadable.
class AirportConfigFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The provider's brand: name, colours ("#RRGGBB" or "AARRGGBB" texts) and links.
struct AirportBranding {
    QString appName = QStringLiteral("App");
    std::optional<QString> logoUrl;
    QString primaryColor = QStringLiteral("#A855F7");
    std::optional<QString> secondaryColor;
    std::optional<QString> accentColor;
    std::optional<QString> gradientStart;
    std::optional<QString> gradientEnd;
    std::optional<QString> surfaceColor;
    std::optional<QString> cardColor;
    std::optional<QString> sidebarColor;
    std::optional<QString> textPrimaryColor;
    std::optional<QString> textSecondaryColor;
    std::optional<QString> successColor;
    std::optional<QString> warningColor;
    std::optional<QString> errorColor;
    std::optional<QString> latencyLowColor;
    std::optional<QString> latencyMediumColor;
    std::optional<QString> latencyHighColor;
    QString buttonStyle = QStringLiteral("default");
    QString homeLayout = QStringLiteral("default");
    std::optional<QString> supportUrl;
    std::optional<QString> websiteUrl;
    std::optional<QString> telegramUrl;
    std::optional<QString> qqGroup;
    std::optional<QString> helpUrl;
    std::optional<QString> termsUrl;
    std::optional<QString> privacyUrl;

    // Reads the "branding" object: a missing or null key keeps its default; a
    // key holding anything but a text throws AirportConfigFormatError, as does
    // a value that is not an object (null reads as all defaults).
    static AirportBranding fromJson(const util::Json &json);
    // "app_name", "primary_color", "button_style" and "home_layout" always,
    // every other key only when present; keys in the order they are read.
    util::Json toJson() const;

    bool operator==(const AirportBranding &) const = default;
};

} // namespace solvane::panel
