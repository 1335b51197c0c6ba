/*
 * Checks how the JSON text of a saved desktop proxy record becomes a DesktopProxyState, with no
 * file or system command involved. DesktopProxyState::parse first decides whether the text is a
 * record for this platform at all, and only then reads ownership, the SOCKS port and the services.
 * Wrong types inside an accepted record cost a value or an entry, not the record. The integer rule
 * is also tested on its own through parseInt.
 */
#include "host/desktop_proxy_state.h"

#include <gtest/gtest.h>

using namespace solvane;
using host::DesktopProxyState;
using util::Json;

namespace {

TEST(DesktopProxyStateTest, OnlyAnOwnedMacosRecordCounts)
{
    // A platform other than exactly "macos" refuses the record, while a missing or wrongly typed
    // owned flag keeps it but reads as false. So the text "true" and the number 1 both give read
    // without owned.
    const struct {
        const char *json;
        bool read;
        bool owned;
    } cases[] = {
        {R"({"platform":"macos","owned":true})", true, true},
        {R"({"platform":"windows","owned":true})", false, false},
        {R"({"platform":"MacOS","owned":true})", false, false},
        {R"({"platform":" macos","owned":true})", false, false},
        {R"({"owned":true})", false, false},
        {R"({"platform":"macos","owned":false})", true, false},
        {R"({"platform":"macos"})", true, false},
        {R"({"platform":"macos","owned":"true"})", true, false},
        {R"({"platform":"macos","owned":1})", true, false},
        {R"(["platform","macos"])", false, false},
        {R"({"platform":"macos","owned":true)", false, false},
        {"", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const auto state = DesktopProxyState::parse(c.json);
        ASSERT_EQ(state.has_value(), c.read);
        // A refused record has no state to look into, so the check for a value comes first and
        // such a case counts as not owned.
        EXPECT_EQ(state && state->owned, c.owned);
    }
}

TEST(DesktopProxyStateTest, IntegerRule)
{
    // Whole numbers pass in any form: 21080.0 is taken and 21080.5 is not, and text may have
    // blanks around it and a sign. 9223372036854775807 is the largest qint64, so one more gives no
    // value instead of wrapping round.
    const struct {
        Json value;
        std::optional<qint64> expected;
    } cases[] = {
        {21080, 21080},
        {-5, -5},
        {21080.0, 21080},
        {21080.5, std::nullopt},
        {" 21080 ", 21080},
        {"\n+1080\t", 1080},
        {"-1", -1},
        {"12a", std::nullopt},
        {"0x10", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"9223372036854775808", std::nullopt},
        {18446744073709551615ull, std::nullopt},
        {1e300, std::nullopt},
        {nullptr, std::nullopt},
        {true, std::nullopt},
        {Json::array({1}), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(DesktopProxyState::parseInt(&c.value), c.expected);
    }
    // A null pointer is a valid argument too, apart from the JSON null in the table, which is
    // passed by its address.
    EXPECT_EQ(DesktopProxyState::parseInt(nullptr), std::nullopt);
}

TEST(DesktopProxyStateTest, ServicesAreReadEntryByEntry)
{
    // Five entries go in and three come out: the empty name and the name 7 are dropped, so
    // Ethernet moves up to index 1 and Desktop to index 2.
    const auto state = DesktopProxyState::parse(R"({"platform":"macos","owned":true,"socksPort":" 21080 ",
        "sessionId":"1_2","savedAt":"x","services":[
        {"service":" Wi-Fi\n","enabled":true,"server":" 10.0.0.2 ","port":"1080"},
        {"service":"","enabled":true},
        {"service":7},
        {"service":"Ethernet","enabled":"yes","server":null,"port":"12a","mode":7},
        {"service":"Desktop","server":"","port":0,"mode":" auto ","autoconfigUrl":"http://wpad.lan/proxy.pac"}]})");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->socksPort, 21080);
    ASSERT_EQ(state->services.size(), 3u);
    EXPECT_EQ(state->services[0].mode, std::nullopt);
    EXPECT_EQ(state->services[1].mode, std::nullopt);
    EXPECT_EQ(state->services[2].mode, "auto");
    EXPECT_EQ(state->services[2].autoconfigUrl, "http://wpad.lan/proxy.pac");
    EXPECT_EQ(state->services[0].service, "Wi-Fi");
    EXPECT_TRUE(state->services[0].enabled);
    EXPECT_EQ(state->services[0].server, "10.0.0.2");
    EXPECT_EQ(state->services[0].port, 1080);
    EXPECT_EQ(state->services[1].service, "Ethernet");
    // Only a JSON true enables a service, so "yes" reads as off while the entry itself stays.
    EXPECT_FALSE(state->services[1].enabled);
    EXPECT_EQ(state->services[1].server, "");
    EXPECT_EQ(state->services[1].port, std::nullopt);

    // One element that is not an object, or a services value that is no array, empties the whole
    // list, but the port survives.
    for (const char *services : {R"([{"service":"Wi-Fi"}, "Ethernet"])", "null", R"({"service":"Wi-Fi"})"}) {
        SCOPED_TRACE(services);
        const auto spoiled = DesktopProxyState::parse(
            QByteArray(R"({"platform":"macos","owned":true,"socksPort":21080,"services":)") + services + "}");
        ASSERT_TRUE(spoiled);
        EXPECT_TRUE(spoiled->services.empty());
        EXPECT_EQ(spoiled->socksPort, 21080);
    }
}

} // namespace
