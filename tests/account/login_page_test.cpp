// The login page against the fake panel: modes and fields by the provider's
// features and the account's capabilities, the three submissions, the e-mail
// code and its countdown, the remembered e-mail, messages and diagnostics.
#include "login_test_env.h"

#include "account/login_background.h"
#include "account/login_features.h"
#include "account/qr_login_card.h"
#include "account/qr_login_panel.h"
#include "l10n/app_locale.h"
#include "panel/airport_service.h"
#include "panel/panel_api.h"
#include "platform/preferences_store.h"
#include "security/api_config.h"
#include "ui/dialog_route.h"
#include "ui/main_window.h"
#include "ui/window_title_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace solvane::test {
namespace {

using namespace std::chrono_literals;
using account::AuthMode;
using util::Json;

const QString kEmail = QStringLiteral("user@fake.example");
const QString kPassword = QStringLiteral("secret-password");

// Each openPage() gives the test a new page, as at a new start of the app, while preferences and
// successCalls carry on: a second sign-in in the same test brings successCalls to 2.
class LoginPageTest : public LoginEnvironment {
protected:
    // The placeholder keeps a missing message apart from an empty one and makes a failed
    // comparison readable.
    std::string messageText() const { return page->message().value_or(QStringLiteral("<none>")).toStdString(); }
    // QAbstractButton::click() does nothing on a disabled button, so a test can press one to show
    // that it is inert.
    void click(const char *name) const { button(name)->click(); }
    // Signs in outside the page so that the account's capabilities are stored.
    void storeCapabilities(const Json &caps)
    {
        // When this is called again in one test, the latest map is the one that counts. The tests
        // open a new page afterwards to see its effect.
        panel.command({{"cmd", "add_account"}, {"email", "caps@fake.example"}, {"password", "pw"}, {"caps", caps}});
        runTask(panel::panelApi().apiLogin("caps@fake.example", "pw"));
    }
    // True means only that loading has ended, whether the request succeeded or failed. Callers
    // check successCalls, the mode or the message for the outcome.
    bool submitAndSettle()
    {
        click("submitButton");
        return advanceUntil([this] { return !page->isLoading(); });
    }
};

TEST_F(LoginPageTest, WithoutConfigurationRegistrationAsksForNothingMore)
{
    // This is the precondition of the whole test: no provider features have been loaded, so the
    // page shows its defaults.
    ASSERT_FALSE(panel::airportService().ready());
    openPage();
    EXPECT_EQ(page->mode(), AuthMode::login);
    EXPECT_TRUE(shows("registerTab"));
    EXPECT_TRUE(shows("qrButton"));
    EXPECT_FALSE(shows("inviteBlock"));

    click("registerTab");
    EXPECT_EQ(page->mode(), AuthMode::register_);
    EXPECT_TRUE(shows("inviteBlock"));
    EXPECT_FALSE(shows("codeBlock"));
    EXPECT_FALSE(shows("recaptchaNote"));
    EXPECT_FALSE(shows("rememberBox"));
    EXPECT_FALSE(shows("qrButton"));

    type("emailField", "new@fake.example");
    type("passwordField", "pw-new");
    click("submitButton");
    ASSERT_TRUE(advanceUntil([this] { return successCalls > 0; }));
    // The invite field is on show but was left empty, and the request then carries no key for it,
    // only the e-mail and the password.
    EXPECT_EQ(lastParams("auth.register"), Json({{"e", "new@fake.example"}, {"k", "pw-new"}}));
    // One more turn of the event loop gives a second, queued success call the chance to arrive
    // before the count is checked.
    QApplication::processEvents();
    EXPECT_EQ(successCalls, 1);
    EXPECT_FALSE(page->message()) << messageText();
}

TEST_F(LoginPageTest, ARegistrationWithoutASessionAsksTheUserToSignIn)
{
    openPage();
    click("registerTab");
    type("emailField", "pending@fake.example");
    type("passwordField", "pw-pending");
    // The panel made the account but opened no session (it waits for an approval).
    replyOnce("auth.register", {{"c", 0}, {"d", {{"u", {{"email", "pending@fake.example"}}}}}});
    // The reply has the success code 0 but brings no session, so the page has to decide by the
    // stored token and not by the code alone.
    ASSERT_TRUE(submitAndSettle());

    EXPECT_EQ(successCalls, 0) << "the signed-in shell could reach nothing without a session";
    EXPECT_FALSE(security::ApiConfig().readSessionToken().has_value());
    EXPECT_EQ(page->mode(), AuthMode::login);
    EXPECT_EQ(messageText(), "注册成功，请登录");
    EXPECT_EQ(field("emailField")->text().toStdString(), "pending@fake.example");

    // Signing in then opens the session as usual.
    panel.command({{"cmd", "add_account"}, {"email", "pending@fake.example"}, {"password", "pw-pending"}});
    // Nothing is typed again: the submission works because both the e-mail and the password
    // survived the change to login mode.
    ASSERT_TRUE(submitAndSettle());
    EXPECT_EQ(successCalls, 1);
    EXPECT_TRUE(security::ApiConfig().readSessionToken().has_value());
}

TEST_F(LoginPageTest, RegistrationSwitchedOffWhileShownReturnsToLogin)
{
    setFeatures([](panel::AirportFeatures &) {});
    openPage();
    page->switchAuthMode(AuthMode::register_);
    ASSERT_EQ(page->mode(), AuthMode::register_);

    setFeatures([](panel::AirportFeatures &f) { f.enableRegister = false; });
    EXPECT_EQ(page->mode(), AuthMode::register_) << "the switch waits for the next frame";
    // The pending switch runs in this turn of the event loop; the mode asserted just before is
    // still the old one.
    QApplication::processEvents();
    EXPECT_EQ(page->mode(), AuthMode::login);
    EXPECT_FALSE(shows("registerTab"));
    // Hiding the tab is not enough, since code can call switchAuthMode() directly; the method
    // itself has to refuse the mode.
    page->switchAuthMode(AuthMode::register_);
    EXPECT_EQ(page->mode(), AuthMode::login) << "registration cannot be chosen while it is off";
}

TEST_F(LoginPageTest, SignInSendsTrimmedTextsAndRemembersTheEmailOnlyWhenTicked)
{
    // An old stored password is planted so that the last check of this sign-in can show that the
    // key is removed.
    preferences().setString("remember_password", "old");
    openPage();
    EXPECT_FALSE(page->rememberMe());
    type("emailField", "  " + kEmail + " ");
    type("passwordField", " " + kPassword + "  ");
    page->findChild<QCheckBox *>("rememberBox")->setChecked(true);
    ASSERT_TRUE(submitAndSettle());
    // Both texts go out without their outer spaces, the password included, and the fields
    // themselves are rewritten to match what was sent.
    EXPECT_EQ(lastParams("auth.login"), Json({{"e", util::toStd(kEmail)}, {"k", util::toStd(kPassword)}}));
    EXPECT_EQ(field("emailField")->text().toStdString(), kEmail.toStdString());
    EXPECT_EQ(field("passwordField")->text().toStdString(), kPassword.toStdString());
    EXPECT_EQ(successCalls, 1);
    EXPECT_EQ(preferences().getBool("remember_me"), true);
    EXPECT_EQ(preferences().getString("remember_email"), kEmail);
    EXPECT_FALSE(preferences().contains("remember_password"));

    // The next start fills the e-mail and ticks the box; signing in unticked forgets it.
    openPage();
    EXPECT_TRUE(page->rememberMe());
    EXPECT_EQ(field("emailField")->text().toStdString(), kEmail.toStdString());
    type("passwordField", kPassword);
    page->findChild<QCheckBox *>("rememberBox")->setChecked(false);
    ASSERT_TRUE(submitAndSettle());
    EXPECT_EQ(successCalls, 2);
    // The two keys are treated differently: the choice stays stored as false, while the e-mail is
    // removed altogether.
    EXPECT_EQ(preferences().getBool("remember_me"), false);
    EXPECT_FALSE(preferences().contains("remember_email"));
    openPage();
    EXPECT_FALSE(page->rememberMe());
    EXPECT_TRUE(field("emailField")->text().isEmpty());
}

TEST_F(LoginPageTest, TheChosenTabStaysChosenWhenClickedAgain)
{
    openPage();
    // Both tabs are read together, so a state with two selected tabs or with none fails as well.
    const auto tabsShow = [this](bool login, bool registering) {
        return button("loginTab")->isChecked() == login && button("registerTab")->isChecked() == registering;
    };
    // Login is already selected here. A plain checkable button would toggle itself off on this
    // click, so the page has to keep the tab checked although the mode does not change.
    click("loginTab");
    EXPECT_EQ(page->mode(), AuthMode::login);
    EXPECT_TRUE(tabsShow(true, false)) << "the selected Login tab shows unselected";
    click("registerTab");
    click("registerTab");
    EXPECT_EQ(page->mode(), AuthMode::register_);
    EXPECT_TRUE(tabsShow(false, true)) << "the selected Register tab shows unselected";
    click("loginTab");
    EXPECT_TRUE(tabsShow(true, false));
}

TEST_F(LoginPageTest, EnterInTheFormSubmitsIt)
{
    openPage();
    type("emailField", kEmail);
    type("passwordField", kPassword);
    // Qt reports the main Return key and the keypad's Enter as different keys. This half uses the
    // first and the second half the other, so both have to submit.
    QTest::keyClick(field("passwordField"), Qt::Key_Return);
    ASSERT_TRUE(advanceUntil([this] { return successCalls > 0; })) << messageText();
    EXPECT_EQ(lastParams("auth.login"), Json({{"e", util::toStd(kEmail)}, {"k", util::toStd(kPassword)}}));

    // In the e-mail field too; with the password missing the page says so, as the button would.
    openPage();
    type("emailField", kEmail);
    QTest::keyClick(field("emailField"), Qt::Key_Enter);
    ASSERT_TRUE(advanceUntil([this] { return page->message().has_value(); }));
    // The one success comes from the first page; the submission without a password has added none.
    EXPECT_EQ(successCalls, 1);
}

TEST_F(LoginPageTest, AFailedSignInShowsTheServiceMessageAndCopiesItsDiagnostics)
{
    openPage();
    type("emailField", kEmail);
    type("passwordField", "wrong");
    click("submitButton");
    // Loading is already set when click() returns, before the event loop runs. That is what makes
    // the second press below harmless, since it comes before any reply.
    EXPECT_TRUE(page->isLoading());
    EXPECT_FALSE(button("qrButton")->isEnabled());
    EXPECT_TRUE(button("registerTab")->isEnabled()) << "the tabs stay usable";
    click("submitButton");
    ASSERT_TRUE(advanceUntil([this] { return !page->isLoading(); }));
    EXPECT_EQ(actionRequests("auth.login").size(), 1u) << "a press while loading does nothing";
    EXPECT_EQ(successCalls, 0);
    EXPECT_EQ(messageText(), "邮箱或密码错误");
    // Missing diagnostics become an empty text, so the checks below fail with a message instead of
    // throwing.
    const QString details = page->diagnostics().value_or(QString());
    EXPECT_TRUE(details.contains("场景: 登录")) << details.toStdString();
    EXPECT_TRUE(details.contains("错误类型: EncryptedHttpException")) << details.toStdString();
    EXPECT_TRUE(shows("copyDiagnostics"));
    click("copyDiagnostics");
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), details.toStdString());
    EXPECT_EQ(field("passwordField")->text().toStdString(), "wrong") << "the form stays for a correction";

    page->switchAuthMode(AuthMode::reset);
    EXPECT_FALSE(page->message()) << "a mode change clears the message";
    EXPECT_FALSE(shows("copyDiagnostics"));
}

TEST_F(LoginPageTest, TheEmailCodeCountsDownSixtySecondsAndReportsFailures)
{
    // With e-mail verification on, registration needs a code, which brings up the code block and
    // its send button.
    setFeatures([](panel::AirportFeatures &f) { f.emailVerify = true; });
    openPage();
    page->switchAuthMode(AuthMode::register_);
    ASSERT_TRUE(shows("codeBlock"));
    // The pointer is kept for the whole test, so the page must not be reopened below; the same
    // button changes its text and its enabled state.
    QAbstractButton *send = button("sendCodeButton");
    const std::string sendCode = l10n::appL10n().sendCode().toStdString();
    EXPECT_EQ(send->text().toStdString(), sendCode);

    // Spaces alone count as no address, because the text is trimmed before it is checked. The page
    // refuses without sending a request.
    type("emailField", "   ");
    send->click();
    EXPECT_EQ(messageText(), "请先输入邮箱地址");
    EXPECT_TRUE(actionRequests("auth.send_verify").empty());

    // The other fields are filled first, so that the missing code is what the submission is
    // refused for.
    type("passwordField", "pw");
    type("emailField", " new@fake.example ");
    click("submitButton");
    EXPECT_EQ(messageText(), "请输入邮箱验证码");
    EXPECT_TRUE(actionRequests("auth.register").empty());

    // The failure comes as a code in the reply's body. The page puts its own prefix before the
    // service's text.
    replyOnce("auth.send_verify", {{"c", 429}, {"m", "发送过于频繁"}});
    send->click();
    ASSERT_TRUE(waitUntil([&] { return !page->isSendingCode(); }));
    EXPECT_EQ(messageText(), "错误: 发送过于频繁");
    EXPECT_TRUE(page->diagnostics().value_or("").contains("场景: 发送验证码"));
    // A failed send starts no countdown, so the user can try again at once.
    EXPECT_EQ(page->countdown(), 0);
    EXPECT_TRUE(send->isEnabled());

    send->click();
    ASSERT_TRUE(waitUntil([&] { return page->countdown() > 0; }));
    EXPECT_EQ(lastParams("auth.send_verify"), Json({{"e", "new@fake.example"}}));
    EXPECT_EQ(messageText(), "验证码已发送，请检查邮箱");
    EXPECT_EQ(send->text().toStdString(), "60s");
    EXPECT_FALSE(send->isEnabled());
    // The countdown follows the manual clock: 60 - 1 = 59, then 59 - 58 = 1. The button stays
    // disabled at 1s, and only the last second brings back its text and enables it.
    clock.advance(1s);
    EXPECT_EQ(send->text().toStdString(), "59s");
    clock.advance(58s);
    EXPECT_EQ(send->text().toStdString(), "1s");
    EXPECT_FALSE(send->isEnabled());
    clock.advance(1s);
    EXPECT_EQ(send->text().toStdString(), sendCode);
    EXPECT_TRUE(send->isEnabled());
    // Two requests are the failed one and the successful one; the press with a blank address made
    // none.
    EXPECT_EQ(actionRequests("auth.send_verify").size(), 2u);
}

TEST_F(LoginPageTest, ResetAsksForCodeAndNewPasswordOnlyWithTheCapability)
{
    // Only the reset itself is allowed here, without sending a code, so the form asks for the
    // e-mail alone.
    storeCapabilities({{"forget_password", true}});
    openPage();
    ASSERT_TRUE(shows("forgotLink"));
    click("forgotLink");
    EXPECT_EQ(page->mode(), AuthMode::reset);
    EXPECT_TRUE(shows("emailBlock"));
    for (const char *hidden : {"codeBlock", "passwordBlock", "newPasswordBlock", "inviteBlock", "rememberBox", "qrButton"})
        EXPECT_FALSE(shows(hidden)) << hidden;
    EXPECT_TRUE(shows("backLink"));
    EXPECT_FALSE(page->findChild<QAbstractButton *>("loginTab")->isChecked());

    type("emailField", " " + kEmail);
    replyOnce("auth.forget", {{"c", 0}, {"d", Json::object()}});
    ASSERT_TRUE(submitAndSettle());
    // The request holds just the trimmed e-mail, as no code or new password was asked for.
    EXPECT_EQ(lastParams("auth.forget"), Json({{"e", util::toStd(kEmail)}}));
    EXPECT_EQ(page->mode(), AuthMode::login);
    EXPECT_EQ(messageText(), l10n::appL10n().success().toStdString());
    // A reset opens no session, so the page returns to login with a message and does not report
    // success to its owner.
    EXPECT_EQ(successCalls, 0);

    // With send_verify added, the reset takes place on the page itself: it asks for the code and
    // for the new password in a block of its own, while the login password stays hidden.
    storeCapabilities({{"forget_password", true}, {"send_verify", true}});
    openPage();
    page->switchAuthMode(AuthMode::reset);
    EXPECT_TRUE(shows("codeBlock"));
    EXPECT_TRUE(shows("newPasswordBlock"));
    EXPECT_FALSE(shows("passwordBlock"));

    storeCapabilities({{"change_pwd", true}});
    openPage();
    EXPECT_FALSE(shows("forgotLink")) << "a capability map without the scene hides the link";
}

TEST_F(LoginPageTest, AnUnusableSiteKeyStopsRegistrationBeforeAnyCheck)
{
    // Two of the keys are blank and three hold a quote or an angle bracket. All of them have to
    // end in the same message as a missing configuration.
    for (const QString &key : {QString(), QStringLiteral("  "), QStringLiteral("key'x"), QStringLiteral("key\"x"),
                               QStringLiteral("<script>")}) {
        setFeatures([&](panel::AirportFeatures &f) {
            f.recaptchaEnable = true;
            f.recaptchaSiteKey = key;
        });
        // A new page for each key makes sure that the message belongs to this key and is not left
        // from the one before.
        openPage();
        page->switchAuthMode(AuthMode::register_);
        EXPECT_TRUE(shows("recaptchaNote"));
        type("emailField", "new@fake.example");
        type("passwordField", "pw");
        click("submitButton");
        EXPECT_EQ(messageText(), "reCAPTCHA 配置缺失，请联系管理员") << key.toStdString();
        EXPECT_FALSE(page->isLoading());
        // No dialog on the window shows that the page stopped before opening the check.
        EXPECT_EQ(ui::DialogRoute::topmost(window.get()), nullptr);
    }
    EXPECT_TRUE(actionRequests("auth.register").empty());
}

TEST_F(LoginPageTest, TheBackgroundIsSeededByIndexAndRestsWhileTheAppIsInactive)
{
    const QList<account::LoginParticle> particles = account::makeLoginParticles();
    ASSERT_EQ(particles.size(), 20);
    for (int i = 0; i < particles.size(); ++i) {
        const account::LoginParticle &p = particles.at(i);
        // Positions are fractions of the area, and the particles start in its lower half.
        EXPECT_TRUE(p.x >= 0 && p.x < 1 && p.y >= 0.5 && p.y < 1) << i;
        EXPECT_TRUE(p.period >= 3 && p.period < 5 && p.phase >= 0 && p.phase < 5) << i;
        // Making a particle twice has to give equal values, so its numbers depend on the index and
        // not on a shared random state.
        EXPECT_EQ(account::makeLoginParticle(i).phase, p.phase) << "the same index gives the same particle";
    }
    EXPECT_NE(particles.at(0).x, particles.at(1).x);

    openPage();
    account::LoginBackground *background = page->background();
    ASSERT_TRUE(background->isRunning());
    clock.advance(2500ms);
    // Both values grow linearly with the clock. After 2.5 s the fast one is at 2.5 / 5 = 0.5 and
    // the slow one at 2.5 / 20 = 0.125, which gives cycles of 5 s and 20 s.
    EXPECT_DOUBLE_EQ(background->fastValue(), 0.5);
    EXPECT_DOUBLE_EQ(background->slowValue(), 0.125);
    page->onAppLifecycleChange(Qt::ApplicationInactive);
    EXPECT_FALSE(background->isRunning());
    clock.advance(1000ms);
    EXPECT_DOUBLE_EQ(background->fastValue(), 0.5) << "paused where it was";
    page->onAppLifecycleChange(Qt::ApplicationActive);
    clock.advance(1000ms);
    // Only the second after the return counts: 0.5 + 1 / 5 = 0.7. Had the inactive second counted
    // too, the value would be 0.9.
    EXPECT_DOUBLE_EQ(background->fastValue(), 0.7);
}

TEST_F(LoginPageTest, ItsOwnTitleBarHidesTheWindowsUntilThePageGoes)
{
    // This test builds its own window and page instead of using the fixture's, because it is about
    // how the two work together.
    ui::MainWindow mainWindow;
    auto *login = new account::LoginPage({}, &mainWindow);
    mainWindow.setRootView(login);
    mainWindow.show();
    QApplication::processEvents();
    EXPECT_FALSE(mainWindow.titleBar()->isVisible());
    // The page's own bar lies on its background, which reaches the window's
    // top edge: nothing of the see-through window shows above it.
    auto *ownBar = login->findChild<ui::WindowTitleBar *>();
    ASSERT_NE(ownBar, nullptr);
    EXPECT_TRUE(login->background()->isAncestorOf(ownBar));
    // The offset is measured in the window's coordinates, so a gap left for the hidden bar would
    // show up as a y above 0.
    EXPECT_EQ(login->background()->mapTo(&mainWindow, QPoint(0, 0)), QPoint(0, 0));
    // The page is deleted while the window lives on, and the window's bar has to be back without
    // another turn of the event loop.
    delete login;
    EXPECT_FALSE(mainWindow.titleBar()->isHidden());
}

TEST_F(LoginPageTest, TheQrCardsCaptionStaysBelowTheCode)
{
    // The card's hint wraps to a second line at the card's width, which the
    // card's size hint does not count.
    ui::MainWindow mainWindow;
    auto *login = new account::LoginPage({}, &mainWindow);
    mainWindow.setRootView(login);
    // The size is fixed so that the layout, and with it the wrapping of the hint, does not depend
    // on a default size.
    mainWindow.resize(1000, 720);
    mainWindow.show();
    QApplication::processEvents();
    login->findChild<QPushButton *>(QStringLiteral("qrButton"))->click();
    account::QrLoginPanel *qr = nullptr;
    // The panel is looked up again on each poll, since it may not exist right after the click. The
    // null test comes first, so the other conditions are read only once it is there.
    ASSERT_TRUE(waitUntil([&] {
        qr = login->findChild<account::QrLoginPanel *>();
        return qr && !qr->generating() && qr->session().has_value();
    }));
    // The layout has to settle with the code in place before positions are compared.
    QApplication::processEvents();
    ASSERT_TRUE(qr->expiryLabel()->isVisible());
    // QRect::bottom() is the last row inside the card, so a caption directly below it starts one
    // pixel further down. geometry() is relative to the parent, so the comparison holds only while
    // card and label share one.
    EXPECT_GE(qr->expiryLabel()->geometry().top(), qr->card()->geometry().bottom()) << qr->height() << " high";
}

} // namespace
} // namespace solvane::test
