// Reading and writing the airport configuration, and the panel type.
#include "panel/airport_config.h"
#include "panel/json_record_reader.h"
#include "panel/panel_type.h"

#include <gtest/gtest.h>

namespace solvane::test {
namespace {

using panel::AirportConfig;
using panel::airportConfigFromJson;
using panel::airportConfigToJson;
using panel::PanelType;
using util::Json;

// Pins the defaults one by one, because a configuration with missing keys is valid and the rest of
// the program then runs on these values.
TEST(AirportConfigReadTest, EmptyObjectGivesEveryDefault)
{
    const AirportConfig config = airportConfigFromJson(Json::object());
    EXPECT_EQ(config.airportId, "");
    EXPECT_EQ(config.airportName, "");
    EXPECT_EQ(config.panelType, "sspanel");
    EXPECT_FALSE(config.inviteDomain);
    EXPECT_TRUE(config.dnsList.isEmpty());
    EXPECT_TRUE(config.apiDomains.isEmpty());
    // Compares with a default-constructed value, so the reader and the struct's own initialisers
    // cannot drift apart; the literal checks below then pin what those defaults are.
    EXPECT_EQ(config.features, panel::AirportFeatures{});
    EXPECT_TRUE(config.features.enableRegister && config.features.enablePayment && config.features.enableInvite
                && config.features.enableCheckin);
    EXPECT_FALSE(config.features.enableTransfer || config.features.emailVerify || config.features.recaptchaEnable);
    EXPECT_EQ(config.features.maxDevices, 3);
    EXPECT_EQ(config.features.latencyMultiplier, 1.0);
    EXPECT_EQ(config.features.recaptchaSiteKey, "");
    // Branding is filled in even when its key is missing, whereas the announcement stays empty.
    // ASSERT stops the test here, before the lines below dereference it.
    ASSERT_TRUE(config.branding);
    EXPECT_EQ(config.branding->appName, "App");
    EXPECT_EQ(config.branding->primaryColor, "#A855F7");
    EXPECT_EQ(config.branding->buttonStyle, "default");
    EXPECT_EQ(config.branding->homeLayout, "default");
    EXPECT_FALSE(config.branding->helpUrl);
    EXPECT_EQ(config.subscription.updateInterval, 3600);
    EXPECT_EQ(config.subscription.formats, (QStringList{"clash", "v2ray"}));
    EXPECT_TRUE(config.subscription.autoUpdate);
    EXPECT_FALSE(config.announcement);
}

// Mixes three rules in one document: a second key stands in for a missing or null first one, some
// numbers are converted, and null means the default.
TEST(AirportConfigReadTest, AlternateKeysWidenedNumbersAndNulls)
{
    const Json map = Json::parse(R"({
        "service_id": "AIRPORT_111111111111", "airport_id": "AIRPORT_222222222222",
        "airport_name": "Fallback Name", "service_name": null,
        "panel_type": null, "panel_url": "https://panel.example",
        "dns_list": ["1.1.1.1", "8.8.8.8"], "api_domains": null,
        "features": {"latency_multiplier": 2, "max_devices": null, "recaptcha_site_key": 12345,
                     "enable_transfer": true},
        "branding": {"app_name": "Brand", "help_url": "https://help.example", "logo_url": null},
        "subscription": {"formats": null, "update_interval": 600},
        "announcement": {"id": 7, "content": "Hello", "important": true}
    })");
    const AirportConfig config = airportConfigFromJson(map);
    // Both identifiers are present, so service_id wins over airport_id.
    EXPECT_EQ(config.airportId, "AIRPORT_111111111111");
    // service_name is null, which counts as missing, so airport_name is used.
    EXPECT_EQ(config.airportName, "Fallback Name");
    EXPECT_EQ(config.panelType, "sspanel");
    // panel_url fills inviteDomain because invite_domain is missing; line for line, the last check
    // of this test shows invite_domain winning when both are there.
    EXPECT_EQ(config.inviteDomain, "https://panel.example");
    EXPECT_EQ(config.dnsList, (QStringList{"1.1.1.1", "8.8.8.8"}));
    // The integer 2 widens to 2.0. The opposite direction is refused: max_devices of 2.5 is an
    // error in the next test.
    EXPECT_EQ(config.features.latencyMultiplier, 2.0);
    EXPECT_EQ(config.features.maxDevices, 3);
    // A number is accepted here and turned into text. This leniency belongs to the site key; a
    // numeric airport_id makes the reading fail.
    EXPECT_EQ(config.features.recaptchaSiteKey, "12345");
    EXPECT_TRUE(config.features.enableTransfer);
    EXPECT_EQ(config.branding->appName, "Brand");
    EXPECT_EQ(config.branding->helpUrl, "https://help.example");
    EXPECT_FALSE(config.branding->logoUrl);
    // A null list gives the default formats, not an empty list, while update_interval beside it is
    // still read.
    EXPECT_EQ(config.subscription.formats, (QStringList{"clash", "v2ray"}));
    EXPECT_EQ(config.subscription.updateInterval, 600);
    ASSERT_TRUE(config.announcement);
    EXPECT_EQ(config.announcement->id, 7);
    EXPECT_EQ(config.announcement->content, "Hello");
    EXPECT_FALSE(config.announcement->title);
    EXPECT_TRUE(config.announcement->important);

    // An explicit null gives no announcement, just as a missing key does.
    EXPECT_FALSE(airportConfigFromJson(Json{{"announcement", nullptr}}).announcement);
    EXPECT_EQ(airportConfigFromJson(Json{{"invite_domain", "a"}, {"panel_url", "b"}}).inviteDomain, "a");
}

// Reading is all or nothing: one wrong type anywhere, even inside a nested object, throws, so a
// caller never gets a half-read configuration.
TEST(AirportConfigReadTest, AValueOfAnotherTypeMakesTheWholeConfigurationUnreadable)
{
    // In the fourth case the valid airport_id does not rescue the numeric service_id: falling back
    // is for missing or null keys, not for wrong types. The branding cases show that nested errors
    // must also be catchable as RecordReadError.
    const char *cases[] = {
        R"({"dns_list": ["1.1.1.1", 8]})",
        R"({"dns_list": "1.1.1.1"})",
        R"({"airport_id": 42})",
        R"({"service_id": 42, "airport_id": "AIRPORT_111111111111"})",
        R"({"invite_domain": true})",
        R"({"features": []})",
        R"({"features": {"max_devices": 2.5}})",
        R"({"features": {"latency_multiplier": "2"}})",
        R"({"features": {"enable_register": 1}})",
        R"({"branding": {"app_name": 5}})",
        R"({"branding": {"help_url": {}}})",
        R"({"subscription": {"formats": ["clash", 1]}})",
        R"({"announcement": "text"})",
        R"({"announcement": {"updated_at": "yesterday"}})",
    };
    for (const char *text : cases)
        EXPECT_THROW(airportConfigFromJson(Json::parse(text)), panel::RecordReadError) << text;
    EXPECT_THROW(airportConfigFromJson(Json::array()), panel::RecordReadError);
}

// Alternate keys are accepted on reading but never written, so stored copies have one form
// whichever keys the panel sent.
TEST(AirportConfigWriteTest, StoredFormUsesTheFirstKeysAndOmitsWhatIsAbsent)
{
    AirportConfig config = airportConfigFromJson(Json::parse(R"({
        "service_id": "AIRPORT_111111111111", "panel_url": "https://panel.example",
        "features": {"latency_multiplier": 2}, "branding": {"terms_url": "https://terms.example"},
        "announcement": {"id": 3, "title": "T", "content": "C", "updated_at": 99}
    })"));
    const Json stored = airportConfigToJson(config);
    EXPECT_EQ(stored["airport_id"], "AIRPORT_111111111111");
    EXPECT_EQ(stored["invite_domain"], "https://panel.example");
    EXPECT_FALSE(stored.contains("service_id") || stored.contains("panel_url"));
    // Empty lists are left out rather than written as [].
    EXPECT_FALSE(stored.contains("dns_list") || stored.contains("api_domains"));
    // The input set a single feature, yet all ten are written, so a stored copy does not depend on
    // later changes to the defaults.
    EXPECT_EQ(stored["features"].size(), 10u);
    EXPECT_EQ(stored["features"]["latency_multiplier"], 2.0);
    // Defaulted branding keys are written next to the one given; optional keys without a value are
    // missing.
    EXPECT_EQ(stored["branding"], (Json{{"app_name", "App"}, {"primary_color", "#A855F7"}, {"button_style", "default"},
                                        {"home_layout", "default"}, {"terms_url", "https://terms.example"}}));
    EXPECT_EQ(stored["subscription"], (Json{{"update_interval", 3600}, {"formats", {"clash", "v2ray"}}, {"auto_update", true}}));
    // important was not in the input and is stored with its default, false.
    EXPECT_EQ(stored["announcement"],
              (Json{{"id", 3}, {"content", "C"}, {"title", "T"}, {"updated_at", 99}, {"important", false}}));

    // What was written reads back the same.
    const AirportConfig again = airportConfigFromJson(stored);
    EXPECT_EQ(airportConfigToJson(again), stored);

    // Clearing an optional must remove its key from the output, and a list that is no longer empty
    // must gain one.
    config.announcement.reset();
    config.inviteDomain.reset();
    config.dnsList = {QStringLiteral("9.9.9.9")};
    const Json second = airportConfigToJson(config);
    EXPECT_FALSE(second.contains("announcement") || second.contains("invite_domain"));
    EXPECT_EQ(second["dns_list"], Json::array({"9.9.9.9"}));
}

TEST(PanelTypeTest, NamesMapToTheirFamily)
{
    // Case is ignored. "v2board" may stand anywhere in the name, but "free" must be the whole
    // name: "free-tier" falls through to ssPanelMetron, as do the empty name and the names that
    // match nothing.
    const std::pair<const char *, PanelType> cases[] = {
        {"XBoard", PanelType::v2boardFamily},        {"my-v2board-fork", PanelType::v2boardFamily},
        {"v2board", PanelType::v2boardFamily},       {"SSPanel-Metron", PanelType::ssPanelMetron},
        {"", PanelType::ssPanelMetron},              {"free", PanelType::free},
        {"FREE", PanelType::free},                   {"free-tier", PanelType::ssPanelMetron},
        {"metron", PanelType::ssPanelMetron},        {"sspanel", PanelType::ssPanelMetron},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(panel::panelTypeFromName(QString::fromUtf8(name)), expected) << name;
}

TEST(PanelTypeTest, OnlyAPanelAddressMakesACachedCopyUsable)
{
    // An "api" joined to a hyphen, in either case, marks an address that is not a panel's:
    // "my-API" and "API-gw" are refused. "apis" has no hyphen and passes, so a bare search for
    // "api" would be too strict. Missing and empty texts are refused too.
    const std::pair<std::optional<QString>, bool> cases[] = {
        {QStringLiteral("https://panel.example"), true}, {std::nullopt, false},
        {QString(), false},                              {QStringLiteral("https://my-API.example"), false},
        {QStringLiteral("https://API-gw.example"), false}, {QStringLiteral("https://apis.example"), true},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(panel::looksLikePanelUrl(text), expected) << text.value_or(QStringLiteral("<none>")).toStdString();
}

} // namespace
} // namespace solvane::test
