// The reCAPTCHA check in a real web view, against a loopback stand-in for the
// service's script: tokens, blank answers, rejections, silence and retries.
#include "login_test_env.h"
#include "recaptcha_script_server.h"

#include "account/recaptcha_dialog.h"
#include "account/recaptcha_page.h"
#include "account/recaptcha_service.h"
#include "account/recaptcha_web_view.h"
#include "panel/airport_service.h"
#include "ui/dialog_route.h"

#include <QApplication>
#include <QTest>

namespace solvane::test {
namespace {

using namespace std::chrono_literals;
using account::RecaptchaDialog;
using Answer = RecaptchaScriptServer::Answer;

// Made of permitted characters only, so it appears unchanged in the script's address and in the
// token.
const QString kSiteKey = QStringLiteral("6Lc-Fake_SiteKey09");

TEST(RecaptchaPage, EscapesOnlyBackslashesQuotesAndLineBreaks)
{
    struct Case {
        const char *label;
        QString input;
        QString expected;
    };
    // Backslashes have to be doubled before quotes are escaped. In a\'b the backslash becomes two
    // and the quote then gains its own, three in all; the other order would double the new one as
    // well. Double quotes and angle brackets pass through, so this escaping alone does not keep
    // them out of the page.
    const Case cases[] = {
        {"plain", "6LcKey_-09", "6LcKey_-09"},
        {"single quote", "a'b", "a\\'b"},
        {"backslash first", "a\\'b", "a\\\\\\'b"},
        {"line feed", "a\nb", "a\\nb"},
        {"carriage return dropped", "a\r\nb", "a\\nb"},
        {"left alone", "\"<&>%", "\"<&>%"},
        {"empty", "", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(account::escapeJsString(c.input).toStdString(), c.expected.toStdString()) << c.label;
}

TEST(RecaptchaPage, OnlyKeysMadeOfKeyCharactersAreUsable)
{
    for (const char *good : {"6Lc-Fake_SiteKey09", "a"})
        EXPECT_TRUE(account::isUsableRecaptchaSiteKey(good)) << good;
    // One character over the limit; the last check shows that 100 are still accepted.
    const QString tooLong(101, u'k');
    for (const QString &bad : {QString(), QStringLiteral("key'x"), QStringLiteral("key\"x"), QStringLiteral("<b>"),
                               QStringLiteral("a b"), QStringLiteral("a&b"), QStringLiteral("k\\"), tooLong})
        EXPECT_FALSE(account::isUsableRecaptchaSiteKey(bad)) << bad.toStdString();
    EXPECT_TRUE(account::isUsableRecaptchaSiteKey(QString(100, u'k')));
}

TEST(RecaptchaPage, ThePageLoadsTheScriptWithTheKeyAndRunsTheRegisterAction)
{
    // This key would be refused by isUsableRecaptchaSiteKey. It is given to the builder directly
    // to show that the quote is escaped in both places where the key is written.
    const QString html =
        account::buildRecaptchaHtml("k'ey", "register", QUrl(QStringLiteral("https://recaptcha.fake.example")));
    EXPECT_TRUE(html.contains("<script src=\"https://recaptcha.fake.example/recaptcha/api.js?render=k\\'ey\"></script>"));
    EXPECT_TRUE(html.contains("grecaptcha.execute('k\\'ey', { action: 'register' })"));
    EXPECT_TRUE(html.contains("RecaptchaToken.postMessage(token || '')"));
    EXPECT_TRUE(html.contains("RecaptchaError.postMessage(error ? String(error) : 'unknown error')"));
    EXPECT_LT(html.indexOf("/recaptcha/api.js"), html.indexOf("<body>"));
}

// Runs the reCAPTCHA service against the loopback script, either directly through request or by
// way of a registration on the login page. Both open the dialog over the same window, where
// dialog() finds it.
class RecaptchaTest : public LoginEnvironment {
protected:
    void SetUp() override
    {
        LoginEnvironment::SetUp();
        account::setRecaptchaServiceOrigin(script.origin());
    }
    void TearDown() override
    {
        account::setRecaptchaServiceOrigin({});
        LoginEnvironment::TearDown();
    }

    // Starts a request over the window; its outcome lands in token or error.
    void request(const QString &siteKey)
    {
        // The task is kept in a member while the request is open. The coroutine takes its values
        // as parameters, which are copied into its frame; captures would live in the lambda
        // object, which is gone once this statement ends, before the coroutine resumes.
        pending = std::make_unique<QCoro::Task<>>(
            [](RecaptchaTest *test, QWidget *context, QString key) -> QCoro::Task<> {
                try {
                    test->token = co_await account::RecaptchaService::instance().requestRecaptchaToken(context, key);
                } catch (const account::RecaptchaException &failure) {
                    test->error = failure.message();
                }
                // Set after a token and after a refusal alike, so tests look at token and error to
                // tell which it was.
                test->finished = true;
            }(this, window.get(), siteKey));
    }
    RecaptchaDialog *dialog() const
    {
        ui::DialogRoute *route = ui::DialogRoute::topmost(window.get());
        // Null when no route is open and also when the topmost one shows something other than the
        // reCAPTCHA dialog.
        return route ? qobject_cast<RecaptchaDialog *>(route->body()) : nullptr;
    }
    // The dialog's page ran its script: the answer reached it or the wait began.
    bool awaitShown(const std::function<bool(RecaptchaDialog *)> &state)
    {
        // Also stops when the request has finished, so an early refusal does not use up the 30
        // seconds of real time that the web view is given to start.
        return waitUntil([&] { return finished || (dialog() && state(dialog())); }, 30s);
    }
    // A registration from the login page with reCAPTCHA on, up to the open dialog.
    bool startRegistration(const QString &siteKey)
    {
        // E-mail verification stays off, so the registration needs no code.
        setFeatures([&](panel::AirportFeatures &f) {
            f.recaptchaEnable = true;
            f.recaptchaSiteKey = siteKey;
        });
        openPage();
        page->switchAuthMode(account::AuthMode::register_);
        type("emailField", "new@fake.example");
        type("passwordField", "pw");
        button("submitButton")->click();
        return waitUntil([&] { return dialog() != nullptr; });
    }
    void runScript(const QString &code) const { dialog()->webView()->runJavaScript(code); }
    bool scriptRequested() const
    {
        // Matches the whole path with the key, so a request with spaces or escapes left in the key
        // would not count.
        return script.requests.contains("/recaptcha/api.js?render=" + kSiteKey);
    }

    RecaptchaScriptServer script;
    std::unique_ptr<QCoro::Task<>> pending;
    QString token;
    QString error;
    bool finished = false;
};

TEST_F(RecaptchaTest, RegistrationCarriesTheTokenThePagePosted)
{
    // The key is configured with spaces around it, and the token below shows that the script
    // received it without them.
    ASSERT_TRUE(startRegistration("  " + kSiteKey + " "));
    // Steps of 20 ms up to 20 s move the clock by 20.02 s at most, which stays under the dialog's
    // limit of 25 s. A failed registration ends the wait as well and is reported by the next
    // check.
    ASSERT_TRUE(advanceUntil([this] { return successCalls > 0 || !page->isLoading(); }, 20ms, 20s));
    EXPECT_EQ(successCalls, 1) << page->message().value_or("").toStdString();
    EXPECT_EQ(lastParams("auth.register"), util::Json({{"e", "new@fake.example"},
                                                       {"k", "pw"},
                                                       {"recaptcha_data", "tok-" + util::toStd(kSiteKey) + "-register"}}));
    EXPECT_TRUE(scriptRequested());
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(RecaptchaTest, BadAnswersShowTheirErrorInTheDialog)
{
    struct Case {
        Answer answer;
        const char *shown;
    };
    for (const Case &c : {Case{Answer::blank, "reCAPTCHA 未返回有效校验结果"},
                          Case{Answer::rejection, "reCAPTCHA 校验失败：boom"}}) {
        script.answer = c.answer;
        // Both cases share the fixture. Left true from the first one, this would end the next wait
        // before the dialog had shown anything.
        finished = false;
        request(kSiteKey);
        ASSERT_TRUE(awaitShown([](RecaptchaDialog *d) { return !d->errorText().isEmpty(); })) << c.shown;
        EXPECT_EQ(dialog()->errorText().toStdString(), c.shown);
        EXPECT_FALSE(dialog()->isLoading());
        // An error leaves the request open so that the user can retry. Only cancelling ends it,
        // and the caller then gets the general message, not the one shown in the dialog.
        EXPECT_FALSE(finished);
        dialog()->findChild<QAbstractButton *>("recaptchaCancel")->click();
        ASSERT_TRUE(waitUntil([&] { return finished; }));
        EXPECT_EQ(error.toStdString(), "reCAPTCHA 校验未完成");
        EXPECT_TRUE(token.isEmpty());
    }
}

TEST_F(RecaptchaTest, SilenceTimesOutAfter25SecondsAndALateTokenStillCounts)
{
    script.answer = Answer::silence;
    request(kSiteKey);
    ASSERT_TRUE(awaitShown([](RecaptchaDialog *d) { return !d->isLoading(); }));
    // The page can finish loading before the server has noted the script's request, so this is
    // waited for separately.
    ASSERT_TRUE(waitUntil([&] { return scriptRequested(); }));
    // At 24.999 s there is no error yet, and one more millisecond brings it. The limit runs on the
    // manual clock, so the test does not wait for it.
    clock.advance(RecaptchaDialog::kTimeout - 1ms);
    EXPECT_TRUE(dialog()->errorText().isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(dialog()->errorText().toStdString(), "reCAPTCHA 校验超时，请重试");

    // The page cannot be navigated away from the generated document.
    runScript("location.href = '" + script.origin().toString() + "/elsewhere'");
    // Something that should not happen cannot be waited for, so the view gets half a second of
    // real time to make the request.
    QTest::qWait(500);
    EXPECT_FALSE(script.requests.contains("/elsewhere"));

    // Calls the page's own function as a late answer would. The dialog has shown its timeout but
    // still takes the token, without the spaces around it.
    runScript("reportToken('  late-token ')");
    ASSERT_TRUE(waitUntil([&] { return finished; }, 20s));
    EXPECT_EQ(token.toStdString(), "late-token");
    EXPECT_TRUE(error.isEmpty());
}

TEST_F(RecaptchaTest, RetryRestartsTheLimitAndClosingGivesNoToken)
{
    script.answer = Answer::silence;
    request(kSiteKey);
    ASSERT_TRUE(awaitShown([](RecaptchaDialog *d) { return !d->isLoading(); }));
    clock.advance(RecaptchaDialog::kTimeout);
    ASSERT_FALSE(dialog()->errorText().isEmpty());

    dialog()->findChild<QAbstractButton *>("recaptchaRetry")->click();
    EXPECT_TRUE(dialog()->isLoading());
    EXPECT_TRUE(dialog()->errorText().isEmpty());
    // 20 s and then 5 s make up the full 25 s counted from the retry, so the message comes back
    // only at the second step.
    clock.advance(20s);
    EXPECT_TRUE(dialog()->errorText().isEmpty()) << "the limit starts again at the retry";
    clock.advance(5s);
    EXPECT_EQ(dialog()->errorText().toStdString(), "reCAPTCHA 校验超时，请重试");

    // An empty or blank token is no answer; the close button ends the check.
    runScript("reportToken('   ')");
    // The message for a blank token replaces the timeout's, and the dialog stays open until the
    // close button is used.
    ASSERT_TRUE(waitUntil([&] { return dialog()->errorText() == "reCAPTCHA 未返回有效校验结果"; }));
    dialog()->findChild<QAbstractButton *>("recaptchaClose")->click();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(error.toStdString(), "reCAPTCHA 校验未完成");
}

TEST_F(RecaptchaTest, UnusableKeysAreRefusedBeforeAnyPageLoads)
{
    for (const QString &key : {QString(), QStringLiteral("   "), QStringLiteral("key'x"), QStringLiteral("key\"x"),
                               QStringLiteral("<script>alert(1)</script>")}) {
        finished = false;
        // Cleared for each key, so that a message left by the key before cannot pass for this
        // one's.
        error.clear();
        request(key);
        // Checked without running the event loop: the refusal has to come before the coroutine
        // first suspends, and so before a dialog can open.
        ASSERT_TRUE(finished) << key.toStdString();
        EXPECT_EQ(error.toStdString(), "reCAPTCHA 配置缺失") << key.toStdString();
        EXPECT_EQ(dialog(), nullptr);
    }
    // Gives a page load that was queued after all the chance to start before the server's list is
    // checked.
    QApplication::processEvents();
    EXPECT_TRUE(script.requests.isEmpty());
}

TEST_F(RecaptchaTest, AClosedCheckFailsTheRegistrationWithItsMessage)
{
    script.answer = Answer::silence;
    ASSERT_TRUE(startRegistration(kSiteKey));
    dialog()->findChild<QAbstractButton *>("recaptchaClose")->click();
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    EXPECT_EQ(page->message().value_or("").toStdString(), "reCAPTCHA 校验未完成");
    EXPECT_TRUE(page->diagnostics().value_or("").contains("场景: 注册"));
    // The check comes before the registration request, so a closed dialog means that nothing was
    // sent to the panel.
    EXPECT_TRUE(actionRequests("auth.register").empty());
    EXPECT_EQ(successCalls, 0);
}

} // namespace
} // namespace solvane::test
