/*
 * Tests how AirportBranding is read from JSON and written back. Reading fills in defaults for
 * missing or null keys and throws on a value of another type; writing always emits four defaulted
 * keys and adds optional ones when they hold a value. Both directions must agree, so the last test
 * reads its own output back.
 */
#include "panel/airport_branding.h"

#include <gtest/gtest.h>

using namespace solvane;
using panel::AirportBranding;
using panel::AirportConfigFormatError;

TEST(AirportBrandingJson, MissingAndNullKeysKeepTheirDefaults)
{
    // A document that is null as a whole counts as an empty object, and a null value counts as a
    // missing key.
    for (const char *text : {"{}", "null", R"({"app_name": null, "logo_url": null, "home_layout": null})"}) {
        SCOPED_TRACE(text);
        const AirportBranding b = AirportBranding::fromJson(util::Json::parse(text));
        EXPECT_EQ(b, AirportBranding{});
        EXPECT_EQ(b.appName, "App");
        EXPECT_EQ(b.primaryColor, "#A855F7");
        EXPECT_EQ(b.buttonStyle, "default");
        EXPECT_EQ(b.homeLayout, "default");
        EXPECT_FALSE(b.logoUrl);
        EXPECT_FALSE(b.helpUrl);
    }
}

TEST(AirportBrandingJson, ReadsEveryKey)
{
    const AirportBranding b = AirportBranding::fromJson(util::Json::parse(R"({
        "app_name": "Brand", "logo_url": "https://x/logo.png", "primary_color": "#010203",
        "secondary_color": "s", "accent_color": "a", "gradient_start": "gs", "gradient_end": "ge",
        "surface_color": "su", "card_color": "c", "sidebar_color": "sb", "text_primary_color": "tp",
        "text_secondary_color": "ts", "success_color": "ok", "warning_color": "w", "error_color": "e",
        "latency_low_color": "ll", "latency_medium_color": "lm", "latency_high_color": "lh",
        "button_style": "round", "home_layout": "compact", "support_url": "su2", "website_url": "web",
        "telegram_url": "tg", "qq_group": "qq", "help_url": "", "terms_url": "t", "privacy_url": "p",
        "unknown_key": 5})"));
    EXPECT_EQ(b.appName, "Brand");
    EXPECT_EQ(b.logoUrl, "https://x/logo.png");
    EXPECT_EQ(b.primaryColor, "#010203");
    EXPECT_EQ(b.gradientEnd, "ge");
    EXPECT_EQ(b.latencyHighColor, "lh");
    EXPECT_EQ(b.buttonStyle, "round");
    EXPECT_EQ(b.homeLayout, "compact");
    EXPECT_EQ(b.qqGroup, "qq");
    EXPECT_EQ(b.helpUrl, ""); // present but empty stays present
    EXPECT_EQ(b.privacyUrl, "p");
}

TEST(AirportBrandingJson, AValueOfAnotherTypeMakesItUnreadable)
{
    // The last two texts are whole documents of the wrong type; unlike null, a string or an array
    // is not taken as empty.
    for (const char *text : {R"({"app_name": 5})", R"({"logo_url": true})", R"({"home_layout": {}})",
                             R"({"help_url": ["x"]})", R"("branding")", "[]"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(AirportBranding::fromJson(util::Json::parse(text)), AirportConfigFormatError);
    }
}

TEST(AirportBrandingJson, WritesAlwaysKeysAndPresentOnes)
{
    AirportBranding b;
    // Comparing the dumped text also fixes the key order. It is the writer's order, not that of
    // assignment: logo_url is set last below, yet comes out second.
    EXPECT_EQ(b.toJson().dump(), R"({"app_name":"App","primary_color":"#A855F7","button_style":"default",)"
                                 R"("home_layout":"default"})");
    b.appName = "Brand";
    b.secondaryColor = "#111111";
    b.privacyUrl = "";
    b.logoUrl = "https://x/logo.png";
    const util::Json json = b.toJson();
    // privacy_url is written although it is empty, because an empty string is a value and differs
    // from an absent one.
    EXPECT_EQ(json.dump(), R"({"app_name":"Brand","logo_url":"https://x/logo.png","primary_color":"#A855F7",)"
                           R"("secondary_color":"#111111","button_style":"default","home_layout":"default",)"
                           R"("privacy_url":""})");
    // Holds only if the empty privacyUrl does not collapse into an absent one on reading.
    EXPECT_EQ(AirportBranding::fromJson(json), b);
}
