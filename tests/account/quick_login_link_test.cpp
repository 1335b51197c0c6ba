// Login links: which texts are links of the scheme, what they carry, and the
// panel codes turned into messages.
#include "account/quick_login_link.h"
#include "panel/encrypted_http_exception.h"

#include <gtest/gtest.h>

#include <variant>

namespace solvane::account {
namespace {

// One text with what both functions should make of it. isLink and parses are separate because a
// text with a known route but a missing value counts as a link and still fails to parse. The
// defaults let rows leave out values they do not carry.
struct LinkCase {
    const char *label;
    const char *text;
    bool isLink;                  // isQuickLoginLinkText
    bool parses;                  // parseQuickLoginLink gives a link
    QuickLoginKind kind = QuickLoginKind::tokenLogin;
    const char *airport = "";
    const char *token = "";
    const char *sid = "";
    const char *name = "";
    const char *platform = "";
};

// The route may stand as host or as path, in any case and with slashes around it. Values are
// decoded and then trimmed: %20AIR%20 becomes AIR and T%2BK becomes T+K, while a token of %20 ends
// up empty and is refused.
const LinkCase kLinkCases[] = {
    {"token login", "ravozad://login?airport=AIR&token=TOK&code=7", true, true, QuickLoginKind::tokenLogin, "AIR", "TOK"},
    {"upper-case route and scheme", "RAVOZAD://LOGIN?airport=AIR&token=TOK", true, true, QuickLoginKind::tokenLogin,
     "AIR", "TOK"},
    {"route in the path", "ravozad:login?airport=AIR&token=TOK", true, true, QuickLoginKind::tokenLogin, "AIR", "TOK"},
    {"route in a path with slashes", "ravozad:///Login/?airport=AIR&token=TOK", true, true,
     QuickLoginKind::tokenLogin, "AIR", "TOK"},
    {"values trimmed and decoded", "ravozad://login?airport=%20AIR%20&token=T%2BK", true, true,
     QuickLoginKind::tokenLogin, "AIR", "T+K"},
    {"empty airport", "ravozad://login?airport=&token=TOK", true, false},
    {"missing token", "ravozad://login?airport=AIR", true, false},
    {"blank token", "ravozad://login?airport=AIR&token=%20", true, false},
    {"desktop confirmation", "ravozad://confirm-desktop?airport=AIR&sid=S1&name=Office-Mac&platform=macos", true, true,
     QuickLoginKind::desktopConfirm, "AIR", "", "S1", "Office-Mac", "macos"},
    {"desktop confirmation without sid", "ravozad://confirm-desktop?airport=AIR&name=x", true, false},
    {"other route", "ravozad://other?airport=AIR", false, false},
    {"other scheme", "https://login?airport=AIR&token=TOK", false, false},
    {"not a link", "login", false, false},
    {"empty", "", false, false},
};

TEST(QuickLoginLinkTest, RoutesAndParameters)
{
    for (const LinkCase &c : kLinkCases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(isQuickLoginLinkText(QString::fromUtf8(c.text)), c.isLink);
        const auto parsed = parseQuickLoginLink(QString::fromUtf8(c.text));
        // Has to be an assertion that stops the test, because std::get below throws when the other
        // alternative is held.
        ASSERT_EQ(std::holds_alternative<QuickLoginLink>(parsed), c.parses);
        if (!c.parses) {
            // Every text that fails gives the same message without a code, whether its route is
            // unknown or a value is missing.
            EXPECT_EQ(std::get<QuickLoginError>(parsed).message().toStdString(), std::string(kInvalidLinkMessage));
            EXPECT_FALSE(std::get<QuickLoginError>(parsed).code().has_value());
            continue;
        }
        const QuickLoginLink &link = std::get<QuickLoginLink>(parsed);
        EXPECT_EQ(link.kind, c.kind);
        // toStdString gives an empty string for a null QString too, so a value the link does not
        // carry may be null or empty.
        EXPECT_EQ(link.airport.toStdString(), c.airport);
        EXPECT_EQ(link.token.toStdString(), c.token);
        EXPECT_EQ(link.sid.toStdString(), c.sid);
        EXPECT_EQ(link.name.toStdString(), c.name);
        EXPECT_EQ(link.platform.toStdString(), c.platform);
    }
    EXPECT_FALSE(isQuickLoginLink(std::nullopt));
}

TEST(QuickLoginLinkTest, PanelCodesBecomeMessages)
{
    struct Case {
        int code;
        const char *message;
        // The code the error should still carry; empty where the message takes its place.
        std::optional<int> keptCode;
    };
    const Case cases[] = {
        {2001, "QR 码已过期，请重新获取", std::nullopt},
        {4001, "无效的链接", std::nullopt},
        {4003, "服务暂不可用", std::nullopt},
        {400, "登录链接无效或已过期", 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        // Each exception has the same text, so a different message can only come from the code.
        // 2001 gives the expiry message and loses its code, while 400 keeps both its text and its
        // code.
        const QuickLoginError error =
            mapQuickLoginError(panel::EncryptedHttpException(QStringLiteral("登录链接无效或已过期"), c.code));
        EXPECT_EQ(error.message().toStdString(), c.message);
        EXPECT_EQ(error.code(), c.keptCode);
    }
}

} // namespace
} // namespace solvane::account
