// The sign-in actions of the panel facade against the fake panel's accounts.
#include "account_test_env.h"

#include "panel/airport_service.h"
#include "panel/encrypted_http_exception.h"
#include "panel/panel_api.h"
#include "security/api_config.h"

namespace solvane::test {
namespace {

using panel::panelApi;
using util::Json;

const QString kEmail = QStringLiteral("user@fake.example");
const QString kPassword = QStringLiteral("secret-password");
const QString kAirport = QString::fromLatin1(panel::AirportService::kDefaultAirportId);

class SignInActionsTest : public AccountEnvironment {
protected:
    // Reads through a new ApiConfig each time, so the result is the stored token and not one kept
    // by an object of the test. Without a token it is nullopt.
    std::optional<QString> sessionToken() { return security::ApiConfig().readSessionToken(); }
    Json sessions() { return panel.command({{"cmd", "sessions"}})["sessions"]; }
    // The keys come in the object's own iteration order. The tests compare them as a vector, so
    // the order of the parameters counts as well as their presence.
    std::vector<std::string> keysOf(const Json &object)
    {
        std::vector<std::string> keys;
        for (auto it = object.begin(); it != object.end(); ++it)
            keys.push_back(it.key());
        return keys;
    }
    // Asks the fake panel for a login token of the standard account. It is good for one sign-in: a
    // second use is refused.
    QString issueLoginToken()
    {
        return util::fromStd(panel.command({{"cmd", "issue_login_token"}, {"email", util::toStd(kEmail)}})["token"]);
    }
};

TEST_F(SignInActionsTest, LoginKeepsTheSessionAndTheCapabilities)
{
    EXPECT_TRUE(panelApi().hasCapability("coupon_check")) << "everything is allowed before a sign-in";
    // This account is granted one capability, so the checks below can tell a listed capability
    // from an unlisted one.
    panel.command({{"cmd", "add_account"}, {"email", "caps@fake.example"}, {"password", "pw"},
                   {"caps", {{"change_pwd", true}}}});

    const Json user = runTask(panelApi().apiLogin("caps@fake.example", "pw"));
    EXPECT_EQ(user["email"], "caps@fake.example");
    EXPECT_EQ(lastParams("auth.login"), Json({{"e", "caps@fake.example"}, {"k", "pw"}}));
    ASSERT_TRUE(sessionToken());
    // The token kept on this side must be one the panel knows as a session, not just some
    // non-empty text.
    EXPECT_TRUE(sessions().contains(util::toStd(*sessionToken())));
    EXPECT_TRUE(panelApi().hasCapability("change_pwd"));
    // The same question was answered with true before the sign-in. Once a capability map is
    // stored, a name missing from it means no.
    EXPECT_FALSE(panelApi().hasCapability("coupon_check"));

    try {
        runTask(panelApi().apiLogin(kEmail, "wrong"));
        FAIL() << "a wrong password signs nobody in";
    } catch (const panel::EncryptedHttpException &error) {
        EXPECT_EQ(error.message(), "邮箱或密码错误");
    }
}

TEST_F(SignInActionsTest, ASignInWithoutSessionFailsAndChangesNothing)
{
    // A real sign-in comes first, so that there is an earlier token which the failing ones could
    // wrongly replace or clear.
    runTask(panelApi().apiLogin(kEmail, kPassword));
    const std::optional<QString> earlier = sessionToken();
    // A successful reply with a user and capabilities but no "s" entry. Its map lacks
    // coupon_check, which shows later whether it was stored.
    const Json noSession = {{"c", 0}, {"d", {{"u", {{"email", "x@fake.example"}}}, {"caps", {{"order_cancel", true}}}}}};

    replyOnce("auth.login", noSession);
    // The inner catch checks the message and throws again, so that the macro can check the type as
    // well.
    EXPECT_THROW(
        {
            try {
                runTask(panelApi().apiLogin(kEmail, kPassword));
            } catch (const std::runtime_error &error) {
                EXPECT_STREQ(error.what(), panel::PanelApi::kMissingSessionMessage);
                throw;
            }
        },
        std::runtime_error);
    // An empty "s" must fail in the same way as a missing one.
    replyOnce("auth.token_login", {{"c", 0}, {"d", {{"s", ""}, {"u", Json::object()}}}});
    EXPECT_THROW(runTask(panelApi().apiTokenLogin(issueLoginToken(), kAirport)), std::runtime_error);
    EXPECT_EQ(sessionToken(), earlier);
    // Had the map from the reply been stored, coupon_check would now be refused, as it is after
    // the registration below.
    EXPECT_TRUE(panelApi().hasCapability("coupon_check")) << "no capabilities were stored";

    // Registration keeps its rule: the user map, the earlier token kept.
    replyOnce("auth.register", noSession);
    // The same reply that failed a login is accepted here: the user map is returned and its
    // capabilities are stored, but the token stays as it was.
    EXPECT_EQ(runTask(panelApi().apiRegister("x@fake.example", "pw"))["email"], "x@fake.example");
    EXPECT_EQ(sessionToken(), earlier);
    EXPECT_FALSE(panelApi().hasCapability("coupon_check"));

    // A field of the wrong type fails the action.
    replyOnce("auth.login", {{"c", 0}, {"d", {{"s", "t"}, {"caps", "all"}}}});
    EXPECT_THROW(runTask(panelApi().apiLogin(kEmail, kPassword)), std::runtime_error);
}

TEST_F(SignInActionsTest, OptionalParametersAreSentOnlyWhenGiven)
{
    struct Case {
        const char *label;
        std::function<void()> call;
        const char *action;
        std::vector<std::string> keys;
    };
    // The cases run in order on one panel. The account registered by the second case is the one
    // that signs in after the loop.
    const Case cases[] = {
        {"register, no extras", [] { runTask(panelApi().apiRegister("new1@fake.example", "pw", "", "", "")); },
         "auth.register", {"e", "k"}},
        {"register, every extra",
         [&] {
             // The code has to be requested first, since the registration passes it on to the
             // panel.
             runTask(panelApi().apiSendVerify("new2@fake.example"));
             // Reads the code from the fake panel, in place of the mailbox a user would open.
             const QString code = util::fromStd(
                 panel.command({{"cmd", "email_codes"}})["codes"]["new2@fake.example"].get<std::string>());
             runTask(panelApi().apiRegister("new2@fake.example", "pw", code, "INV1", "captcha"));
         },
         "auth.register", {"e", "k", "ic", "ec", "recaptcha_data"}},
        {"forget, no new password",
         [&] {
             // The reset needs a code as well. The empty new password must leave its key out of
             // the request rather than send an empty value.
             runTask(panelApi().apiSendVerify(kEmail));
             const QString code =
                 util::fromStd(panel.command({{"cmd", "email_codes"}})["codes"][util::toStd(kEmail)].get<std::string>());
             runTask(panelApi().apiForgetPassword(kEmail, code, ""));
         },
         "auth.forget", {"e", "ec"}},
        {"send code", [] { runTask(panelApi().apiSendVerify("a@fake.example")); }, "auth.send_verify", {"e"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        c.call();
        // Compares the whole key list, so an extra key sent with an empty value fails just as a
        // missing one does.
        EXPECT_EQ(keysOf(lastParams(c.action)), c.keys);
    }
    // The new account signs in with its password.
    EXPECT_EQ(runTask(panelApi().apiLogin("new2@fake.example", "pw"))["email"], "new2@fake.example");
}

TEST_F(SignInActionsTest, LinkActionsCheckTheirArgumentsBeforeSending)
{
    struct Case {
        const char *label;
        std::function<void()> call;
        const char *message;
    };
    // Each call has one bad argument and is otherwise usable, so the message tells which check
    // refused it. "Blank" includes text made only of spaces and tabs.
    const Case cases[] = {
        {"blank token", [] { runTask(panelApi().apiTokenLogin("  \t", kAirport)); }, "token is required"},
        {"blank airport", [] { runTask(panelApi().apiTokenLogin("t", " ")); }, "airportId is required"},
        {"other airport", [] { runTask(panelApi().apiTokenLogin("t", "AIRPORT_OTHER")); }, "当前客户端不支持跨机场登录"},
        {"blank sid", [] { runTask(panelApi().apiConfirmDesktop(" ", kAirport)); }, "sid is required"},
        {"other airport, QR", [] { runTask(panelApi().apiConfirmDesktop("s", "AIRPORT_OTHER")); },
         "当前登录机场与二维码不匹配"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        try {
            c.call();
            // ADD_FAILURE and not FAIL, so the remaining cases still run.
            ADD_FAILURE() << "no failure";
        } catch (const std::logic_error &error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    EXPECT_TRUE(panel.requests(QString::fromLatin1(kQueryPath)).empty()) << "nothing was sent";
}

TEST_F(SignInActionsTest, ALoginLinkSignsInOnceAndConfirmsDesktops)
{
    const QString token = issueLoginToken();
    // Both arguments carry blanks around them. The request below holds the bare token, and the
    // padded airport still counts as the client's own.
    const Json user = runTask(panelApi().apiTokenLogin("  " + token + "\n", " " + kAirport + " "));
    EXPECT_EQ(lastParams("auth.token_login"), Json({{"token", util::toStd(token)}}));
    EXPECT_EQ(user["email"], util::toStd(kEmail));
    ASSERT_TRUE(panel::PanelDataCache::instance().userInfo());
    // The sign-in also fills the panel data cache, with the same user map that it returns.
    EXPECT_EQ(*panel::PanelDataCache::instance().userInfo(), user);
    EXPECT_TRUE(sessionToken());
    // The token was used up above, so this refusal comes from the panel and not from the argument
    // checks.
    EXPECT_THROW(runTask(panelApi().apiTokenLogin(token, kAirport)), panel::EncryptedHttpException);

    // The panel records "sid-1" without the blanks.
    runTask(panelApi().apiConfirmDesktop(" sid-1 ", kAirport));
    EXPECT_EQ(panel.command({{"cmd", "confirmed_desktops"}})["sids"], Json::array({"sid-1"}));
    // Saving nullopt removes the token, so the next call goes out without a session.
    security::ApiConfig().saveSessionToken(std::nullopt);
    EXPECT_THROW(runTask(panelApi().apiConfirmDesktop("sid-2", kAirport)), panel::EncryptedHttpException)
        << "the panel refuses a desktop confirmation without a session";
}

TEST_F(SignInActionsTest, LogoutDropsTheTokenWithOrWithoutThePanel)
{
    runTask(panelApi().apiLogin(kEmail, kPassword));
    // Copied before the logout, which removes it from the store.
    const std::string token = util::toStd(*sessionToken());
    runTask(panelApi().apiLogout());
    // The logout request must still carry the token, or the panel could not tell which session to
    // end. Dropping it locally has to come after the envelope is built.
    EXPECT_EQ(actionRequests("auth.logout")[0]["envelope"]["s"], token);
    EXPECT_FALSE(sessions().contains(token));
    EXPECT_FALSE(sessionToken());

    runTask(panelApi().apiLogin(kEmail, kPassword));
    // The panel resets the connection, so the logout cannot be delivered. The error reaches the
    // caller, yet the local token must be gone.
    panel.addRule({{"match", {{"path", kQueryPath}}}, {"reset", true}});
    EXPECT_ANY_THROW(runTask(panelApi().apiLogout()));
    // Drops the state shared in memory, so that the next read depends on the secure storage.
    // Without this a token left there could go unnoticed.
    security::ApiConfig::resetSharedState();
    EXPECT_FALSE(sessionToken()) << "nothing is left in the secure storage either";
}

} // namespace
} // namespace solvane::test
