/*
 * Plain data for a provider's look and links: a few fields hold a text from the start and the rest
 * are optional, so a value nobody supplied stays distinct from an empty one.
 */
#pragma once

#include <QString>

#include <optional>

namespace solvane::service {

// The provider's brand: name, colours ("#RRGGBB" or "AARRGGBB" texts) and links.
struct AirportBranding {
    // The JSON reader passes this initial value to its lookup as the default, as it does for the
    // other plain QString fields.
    QString appName = QStringLiteral("App");
    // Reaches the JSON only when set: an optional without a value leaves its key out, while an
    // empty string is written as one.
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
};

} // namespace solvane::service
