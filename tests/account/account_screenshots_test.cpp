// Screenshots of the QR sign-in panel and the device page, light and dark,
// taken on a real X server: this program runs itself again under a private
// Xvfb, where the gallery below shows each view in a window and grabs it.
#include "qr_login_env.h"
#include "support/xvfb_display.h"

#include "account/device_management_page.h"
#include "account/qr_login_panel.h"
#include "settings/settings_service.h"
#include "ui/app_theme.h"
#include "ui/dialog_route.h"
#include "ui/glass_card.h"
#include "ui/pressable_area.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QProcess>
#include <QStandardPaths>

namespace solvane::test {
namespace {

using namespace std::chrono_literals;
using util::Json;

// Tells the two roles of this program apart. The launcher sets it for the child alone: without it
// the gallery skips itself, with it the launcher does, so a child never starts another child.
const char *const kGalleryVariable = "SOLVANE_ACCOUNT_GALLERY";

QString screenshotDir() { return QStringLiteral(SOLVANE_BINARY_DIR "/screenshots"); }

// One window serves the whole test, and the views are put into it one after another.
class AccountGallery : public QrLoginEnvironment {
protected:
    void SetUp() override
    {
        // A skip leaves SetUp before the environment and the window exist, yet the test framework
        // still calls TearDown, which therefore asks the same question before it undoes anything.
        if (qEnvironmentVariableIsEmpty(kGalleryVariable))
            GTEST_SKIP() << "runs under Xvfb only, started by AccountScreenshots";
        QrLoginEnvironment::SetUp();
        runTask(settings::SettingsService::instance().loadSettings());
        ui::CurrentTheme::instance().reset();
        window = std::make_unique<QWidget>();
        window->resize(1000, 720);
        window->show();
    }
    void TearDown() override
    {
        if (qEnvironmentVariableIsEmpty(kGalleryVariable))
            return;
        // Objects handed to deleteLater are normally freed by the event loop, which no longer runs
        // here. The first round frees those left by the test, the second those that the window's
        // own destruction queued, both before the environment is torn down.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Theme, style sheet and palette belong to the whole process and would otherwise carry
        // over into the next test.
        ui::CurrentTheme::instance().reset();
        qApp->setStyleSheet(QString());
        qApp->setPalette(QPalette());
        QrLoginEnvironment::TearDown();
    }

    void shoot(const QString &name)
    {
        // A failed assertion returns from shoot alone, so the caller goes on and the remaining
        // views are still taken.
        ASSERT_TRUE(grabShownWindow(window.get()).save(screenshotDir() + "/" + name + ".png")) << name.toStdString();
    }
    void clearWindow()
    {
        // A widget holds one layout at a time, so the old one must go before showQrPanel can
        // install its own. findChildren returns a list of its own, which deleting the children
        // does not disturb, and a direct child takes its descendants along.
        delete window->layout();
        for (QWidget *child : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            delete child;
    }
    // The panel on a card in the middle of the window, as the login page holds it.
    account::QrLoginPanel *showQrPanel()
    {
        clearWindow();
        auto *qr = new account::QrLoginPanel({}, account::DesktopQrSources::processWide());
        ui::GlassCard::Options options;
        options.padding = QMargins(24, 24, 24, 24);
        auto *card = new ui::GlassCard(qr, options);
        card->setFixedWidth(440);
        auto *layout = new QHBoxLayout(window.get());
        layout->addWidget(card, 0, Qt::AlignCenter);
        card->show();
        return qr;
    }

    std::unique_ptr<QWidget> window;
};

// Takes five shots in each of two themes. The names given to shoot must match the list that
// TakenUnderXvfb looks for.
TEST_F(AccountGallery, QrPanelAndDevicePage)
{
    QDir().mkpath(screenshotDir());
    window->setWindowTitle(QStringLiteral("Account gallery"));
    // The clock counts milliseconds and the replies below carry seconds. The offsets are taken
    // from the same clock, so 3 * 3600 is three hours ago and 9 * 24 * 3600 nine days ago on it,
    // whatever the real date.
    const qint64 now = clock.nowMs() / 1000;
    for (const auto mode : {settings::AppThemeMode::light, settings::AppThemeMode::dark}) {
        runTask(settings::SettingsService::instance().setThemeMode(mode));
        const bool light = mode == settings::AppThemeMode::light;
        ui::applyAppTheme(*qApp, ui::buildAppTheme(ui::ColorScheme::builtIn(light),
                                                         ui::AppColors::builtIn(light), light));
        const QString theme = light ? QStringLiteral("light") : QStringLiteral("dark");
        auto wait = [](const std::function<bool()> &done) { waitUntil(done, 20s); };

        account::QrLoginPanel *qr = showQrPanel();
        wait([&] { return !qr->generating(); });
        shoot("qr-panel-" + theme);
        // The answer is scripted before the clock moves: advancing by one poll period makes the
        // next poll due, and that poll has to find "expired" waiting.
        scriptStatuses(Json::array({{{"status", "expired"}}}));
        clock.advance(account::QrLoginPanel::kPollPeriod);
        wait([&] { return qr->qrError().has_value(); });
        shoot("qr-panel-expired-" + theme);

        clearWindow();
        // The quotes and the tag in the name let the shot show how the page renders such
        // characters.
        Json other{{"device_id", "old"}, {"device_name", "Tom's \"Work\" <b>PC</b>"}, {"device_type", "windows"},
                   {"last_active", now - 3 * 3600}, {"is_current", false}, {"is_online", true},
                   {"client_version", "1.1.5"}};
        Json phone{{"device_id", "phone"}, {"device_name", "iPhone 15"}, {"device_type", "ios"},
                   {"last_active", now - 9 * 24 * 3600}, {"is_current", false}, {"is_online", false}};
        Json self{{"device_id", "this"}, {"device_name", "Apple macOS 14 Office-Mac"}, {"device_type", "macos"},
                  {"last_active", now}, {"is_current", true}, {"is_online", true}, {"client_version", "1.1.6"}};
        // In place before the page is made, because the page starts its first load without being
        // asked. Three devices against a maximum of 3 show the list at its limit.
        replyOnce("device.list", {{"c", 0}, {"d", {{"max_devices", 3}, {"devices", {self, other, phone}}}}});
        auto *page = new account::DeviceManagementPage(window.get());
        // No layout manages the page, so it gets the window's size by hand, and a child added to a
        // window already on screen stays hidden until shown.
        page->setGeometry(window->rect());
        page->show();
        wait([&] { return !page->loading(); });
        shoot("devices-" + theme);
        if (auto *remove = page->findChild<ui::PressableArea *>(QStringLiteral("removeDeviceButton")))
            remove->activate();
        wait([&] { return ui::DialogRoute::topmost(window.get()) != nullptr; });
        shoot("devices-remove-confirm-" + theme);
        ui::DialogRoute::topmost(window.get())->close();

        // The earlier reply was good for one request, so the reload needs its own, this time a
        // failure.
        replyOnce("device.list", {{"c", 500}, {"m", "boom"}});
        page->reload();
        wait([&] { return !page->loading(); });
        shoot("devices-error-" + theme);
        QApplication::processEvents();
    }
}

// Runs the gallery in a child under a private Xvfb.
TEST(AccountScreenshots, TakenUnderXvfb)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty() || !qEnvironmentVariableIsEmpty(kGalleryVariable))
        GTEST_SKIP() << "Xvfb is not installed";
    // Declared before the process and so destroyed after it: the display stays up for as long as
    // the child may draw on it.
    XvfbServer server;
    ASSERT_TRUE(server.start());

    QProcess gallery;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", server.display());
    // Overrides a platform choice inherited from the caller, such as one that needs no display and
    // would ignore DISPLAY.
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert(kGalleryVariable, "1");
    gallery.setProcessEnvironment(env);
    // Standard error joins the output, so the message of a failed exit code check holds all the
    // child printed.
    gallery.setProcessChannelMode(QProcess::MergedChannels);
    gallery.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=AccountGallery.*"});
    ASSERT_TRUE(gallery.waitForStarted(5000));
    waitUntil([&] { return gallery.state() == QProcess::NotRunning; }, 300s);
    const QString output = QString::fromUtf8(gallery.readAll());
    EXPECT_EQ(gallery.exitCode(), 0) << output.toStdString();
    for (const char *name : {"qr-panel", "qr-panel-expired", "devices", "devices-remove-confirm", "devices-error"})
        for (const char *theme : {"light", "dark"})
            EXPECT_TRUE(QFile::exists(screenshotDir() + "/" + name + "-" + theme + ".png")) << name << theme;
}

} // namespace
} // namespace solvane::test
