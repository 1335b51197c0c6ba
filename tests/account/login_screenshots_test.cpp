// Screenshots of the login page's modes and of the reCAPTCHA dialog's error,
// light and dark, taken on a real X server: this program runs itself again
// under a private Xvfb, where the gallery below shows each in a window and
// grabs it from the screen.
#include "login_test_env.h"
#include "recaptcha_script_server.h"
#include "support/screen_gallery.h"

#include "account/recaptcha_dialog.h"
#include "account/recaptcha_page.h"
#include "account/recaptcha_service.h"
#include "settings/settings_service.h"
#include "ui/app_theme.h"
#include "ui/dialog_route.h"

#include <QApplication>
#include <QDir>
#include <QFile>

namespace solvane::test {
namespace {

using namespace std::chrono_literals;

// Splits the program's two runs. While it is unset or empty, the gallery tests skip and
// LoginScreenshots starts the nested run; once it has a value, the gallery runs and
// LoginScreenshots skips, so the program never starts itself a second time.
const char *const kLoginGalleryVariable = "SOLVANE_LOGIN_GALLERY";

QString loginScreenshotDir() { return QStringLiteral(SOLVANE_BINARY_DIR "/screenshots"); }

class LoginGallery : public LoginEnvironment {
protected:
    void SetUp() override
    {
        // Decided before the base SetUp, so an ordinary run creates no window or services for a
        // test that is about to skip.
        if (qEnvironmentVariableIsEmpty(kLoginGalleryVariable))
            GTEST_SKIP() << "runs under Xvfb only, started by LoginScreenshots";
        LoginEnvironment::SetUp();
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after a skip in SetUp. Without the same check here the
        // base class would take down an environment that was never set up.
        if (qEnvironmentVariableIsEmpty(kLoginGalleryVariable))
            return;
        LoginEnvironment::TearDown();
        // Style sheet and palette belong to the application object and outlive the test's window,
        // so they are put back by hand.
        qApp->setStyleSheet(QString());
        qApp->setPalette(QPalette());
    }

    void shoot(const QString &name)
    {
        // A failed assertion returns from this helper only. The test is marked as failed but goes
        // on to the next picture.
        ASSERT_TRUE(grabWindowTo(window.get(), loginScreenshotDir() + "/" + name + ".png")) << name.toStdString();
    }
};

TEST_F(LoginGallery, ModesAndRecaptchaError)
{
    QDir().mkpath(loginScreenshotDir());
    window->setWindowTitle(QStringLiteral("Login gallery"));
    window->resize(900, 860);
    RecaptchaScriptServer script;
    script.answer = RecaptchaScriptServer::Answer::rejection;
    account::setRecaptchaServiceOrigin(script.origin());

    for (const auto mode : {settings::AppThemeMode::light, settings::AppThemeMode::dark}) {
        // Set again in each pass, because the end of a pass installs a configuration without these
        // features and the dark pass would otherwise start without reCAPTCHA.
        setFeatures([](panel::AirportFeatures &f) {
            f.emailVerify = true;
            f.recaptchaEnable = true;
            f.recaptchaSiteKey = QStringLiteral("6Lc-Fake_SiteKey09");
        });
        runTask(settings::SettingsService::instance().setThemeMode(mode));
        const bool light = mode == settings::AppThemeMode::light;
        ui::applyAppTheme(*qApp, ui::buildAppTheme(ui::ColorScheme::builtIn(light),
                                                         ui::AppColors::builtIn(light), light));
        const QString theme = light ? QStringLiteral("light") : QStringLiteral("dark");

        openPage();
        type("emailField", "user@fake.example");
        type("passwordField", "wrong");
        button("submitButton")->click();
        // The picture is taken once the refused sign-in has ended, so it shows the page at rest
        // and not while loading.
        ASSERT_TRUE(advanceUntil([this] { return !page->isLoading(); }));
        shoot("login-mode-login-" + theme);
        page->switchAuthMode(account::AuthMode::register_);
        shoot("login-mode-register-" + theme);
        page->switchAuthMode(account::AuthMode::reset);
        shoot("login-mode-reset-" + theme);

        page->switchAuthMode(account::AuthMode::register_);
        // Only the code is typed here. The step relies on the e-mail and password of the sign-in
        // above staying in the page across the mode changes.
        type("codeField", "123456");
        button("submitButton")->click();
        ui::DialogRoute *route = nullptr;
        // The route is looked up anew on each try, since the dialog opens some time after the
        // click and its error comes later still. This waits in real time with the manual clock at
        // rest, so the dialog's own time limit cannot run out and put its message in place of the
        // rejection.
        ASSERT_TRUE(waitUntil(
            [&] {
                route = ui::DialogRoute::topmost(window.get());
                auto *dialog = route ? qobject_cast<account::RecaptchaDialog *>(route->body()) : nullptr;
                return dialog && !dialog->errorText().isEmpty();
            },
            30s));
        shoot("recaptcha-error-" + theme);
        route->close();
        // Closing the dialog ends the registration that waited for it. The page has to be idle
        // before openPage deletes it below.
        ASSERT_TRUE(waitUntil([this] { return !page->isLoading(); }));

        // A registration the panel answered without a session: back to sign-in, e-mail kept.
        setFeatures([](panel::AirportFeatures &) {});
        openPage();
        page->switchAuthMode(account::AuthMode::register_);
        type("emailField", "new@fake.example");
        type("passwordField", "pw-new");
        // Has to be in place before the click, as it answers the next registration. Code 0 means
        // success, but the data holds only a user.
        replyOnce("auth.register", {{"c", 0}, {"d", {{"u", {{"email", "new@fake.example"}}}}}});
        button("submitButton")->click();
        ASSERT_TRUE(advanceUntil([this] { return !page->isLoading(); }));
        for (const QSize size : {QSize(1000, 720), QSize(800, 600)}) {
            window->resize(size);
            QApplication::processEvents();
            // For the first size in the light pass the name becomes
            // login-registered-1000x720-light.
            shoot(QStringLiteral("login-registered-%1x%2-").arg(size.width()).arg(size.height()) + theme);
        }
        // openPage copies the window's rectangle, so without this the dark pass would take its
        // pictures at 800x600.
        window->resize(900, 860);
    }
    account::setRecaptchaServiceOrigin({});
}

TEST(LoginScreenshots, TakenUnderXvfb)
{
    if (!qEnvironmentVariableIsEmpty(kLoginGalleryVariable))
        GTEST_SKIP() << "this is the gallery's own run";
    const std::optional<GalleryRun> run = runGalleryUnderXvfb(kLoginGalleryVariable, QStringLiteral("LoginGallery.*"));
    if (!run)
        GTEST_SKIP() << "Xvfb is not installed";
    // The nested run's output is the only place where its failed assertions can be read, so it
    // goes into this message.
    EXPECT_EQ(run->exitCode, 0) << run->output.toStdString();
    // Four names in two themes make eight files, such as recaptcha-error-dark.png. The
    // login-registered pictures are covered by the exit code alone.
    for (const char *name : {"login-mode-login", "login-mode-register", "login-mode-reset", "recaptcha-error"})
        for (const char *theme : {"light", "dark"})
            EXPECT_TRUE(QFile::exists(loginScreenshotDir() + "/" + name + "-" + theme + ".png")) << name << theme;
}

} // namespace
} // namespace solvane::test
