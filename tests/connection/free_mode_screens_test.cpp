// Screenshots of the free mode under a private X server: the test starts
// xvfb-run with this program, which then renders the real widgets on that
// display (xcb) and grabs them from the server, light and dark, into
// <build>/screenshots.

#include "connection/free_mode_fixture.h"

#include "connection/driftmoor.h"
#include "connection/free_connect_tab.h"
#include "connection/free_subscription_flows.h"
#include "diagnostics/error_hooks.h"
#include "settings/settings_service.h"
#include "ui/app_theme.h"
#include "ui/dialog_route.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace solvane::connection {
namespace {

constexpr const char *kChildVariable = "SOLVANE_FREE_MODE_SCREENS";
// The names the child passes to shoot. The parent deletes and checks files by this list, so a shot
// missing here would be rendered but never checked.
const QStringList kShots{"connect_empty", "connect_loading", "connect_three_groups", "subscription_dialog",
                         "subscription_sheet"};

QString screenshotDir() { return QStringLiteral(SOLVANE_BINARY_DIR "/screenshots"); }

// Parent and child both build the path here, so they agree on it: "connect_empty" in light gives
// free_mode_connect_empty_light.png.
QString shotPath(const QString &name, bool light)
{
    return screenshotDir() + QStringLiteral("/free_mode_%1_%2.png").arg(name, light ? u"light"_qs : u"dark"_qs);
}

// The program plays two parts, told apart by the environment variable: without it this test starts
// the child and checks the files, with it FreeModeScreenChild renders them.
TEST(FreeModeScreens, RenderedUnderAPrivateXServer)
{
    // The child's filter already leaves this test out; the check also stops a child started with
    // another filter from starting children of its own.
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "the child renders";
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    QDir().mkpath(screenshotDir());
    // Old pictures go first, so that a file found at the end was made by this run.
    for (const QString &shot : kShots) {
        QFile::remove(shotPath(shot, true));
        QFile::remove(shotPath(shot, false));
    }
    QProcess child;
    // Starts from the full environment, because the child still needs PATH and the rest; just two
    // variables are set on top.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // -a lets xvfb-run pick a free display number, so parallel runs don't collide. The screen is
    // larger than the 1000x720 window, which therefore fits whole.
    child.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x900x24 -nolisten tcp"),
                          QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=FreeModeScreenChild.*")});
    // Five minutes in place of Qt's default of 30 seconds, since each of the ten shots alone waits
    // 700 ms to settle.
    ASSERT_TRUE(child.waitForFinished(300'000));
    const QString output = QString::fromUtf8(child.readAll());
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
    // Exit code 0 is not enough: a filter that matches no test, or a skipped test, also ends with
    // 0.
    for (const QString &shot : kShots) {
        EXPECT_TRUE(QFile::exists(shotPath(shot, true))) << shot.toStdString();
        EXPECT_TRUE(QFile::exists(shotPath(shot, false))) << shot.toStdString();
    }
}

class FreeModeScreenChild : public test::FreeModeTest {
protected:
    void SetUp() override
    {
        // Skips before the fixture builds anything. TearDown still runs afterwards and copes with
        // the null core and controller.
        if (!qEnvironmentVariableIsSet(kChildVariable))
            GTEST_SKIP() << "runs only on the private X server";
        FreeModeTest::SetUp();
    }

    void useTheme(bool light)
    {
        // Sets the stored mode as well as the application's theme, so that the two agree while the
        // widgets are drawn.
        test::runTask(settings::SettingsService::instance().setThemeMode(light ? settings::AppThemeMode::light
                                                                            : settings::AppThemeMode::dark));
        ui::applyAppTheme(*qApp, ui::buildAppTheme(ui::ColorScheme::builtIn(light),
                                                         ui::AppColors::builtIn(light), light));
    }

    // Lets animations and the X server settle, then grabs the window from the server.
    void shoot(QWidget &window, const QString &name, bool light)
    {
        // Measured in real time, because neither the X server nor widget animations follow the
        // fixture's manual clock.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 700)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // Reads the window back from the screen rather than asking the widget to paint itself, so
        // the window must be shown and uncovered.
        const QPixmap shot = window.screen()->grabWindow(window.winId());
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(shot.save(shotPath(name, light)));
    }

    // The screen is a child of the returned window and dies with it; the pointer handed back
    // through screen is valid only as long as the window is kept.
    std::unique_ptr<QWidget> openWindow(Driftmoor *&screen, FreeModeController *state)
    {
        auto window = std::make_unique<QWidget>();
        window->resize(1000, 720);
        screen = new Driftmoor(state, {}, [] { return QCoro::Task<>(); }, window.get());
        screen->resize(window->size());
        screen->setTabIndex(Driftmoor::connectTab);
        window->show();
        return window;
    }
};

TEST_F(FreeModeScreenChild, ConnectTabDialogAndSheet)
{
    for (const bool light : {true, false}) {
        SCOPED_TRACE(light ? "light" : "dark");
        useTheme(light);
        Driftmoor *screen = nullptr;
        // Each round gets its own controller, because the screen takes it over and is destroyed
        // before the next theme.
        auto window = openWindow(screen, new FreeModeController(*coreService, service(), settings::SettingsService::instance()));
        ASSERT_TRUE(test::waitUntil([&] { return !screen->controller().isLoadingSubscriptions(); }));
        if (service().userSubscriptions().isEmpty()) {
            shoot(*window, QStringLiteral("connect_empty"), light);
            screen->controller().setLoadingSubscriptions(true);
            shoot(*window, QStringLiteral("connect_loading"), light);
            screen->controller().setLoadingSubscriptions(false);
            int port = 1;
            // Ports run on across the groups: 1 to 3, 4 to 6, 7 to 9. The path uses the port after
            // the last link, so the lists are served at /4, /7 and /10 and no reply replaces
            // another.
            for (const QString &name : {QStringLiteral("Tokyo Cloud"), QStringLiteral("Frankfurt"), QStringLiteral("Home lab")}) {
                QByteArray links;
                for (int i = 0; i < 3; ++i)
                    links += trojanLink(QStringLiteral("%1 %2").arg(name).arg(i + 1), quint16(port++)) + "\n";
                subscriptionServer.setReply(QStringLiteral("/") + QString::number(port), {200, links});
                test::runTask(screen->subscriptions().addUserSubscription(subscriptionServer.url(QStringLiteral("/") + QString::number(port)), name));
            }
        }
        const QList<engine::UserSubscription> stored = service().userSubscriptions();
        const int latencies[] = {42, 150, 260, 480, -1};
        int next = 0;
        for (const engine::UserSubscription &record : stored) {
            const engine::NodeList nodes = service().nodesBySubscriptionId().value(record.id);
            // Only the first two nodes of a group get a value here, so rows with and without one
            // appear together. The three groups take 42 and 150, 260 and 480, then -1 and,
            // wrapping round, 42 again.
            for (qsizetype i = 0; i < nodes.size() && i < 2; ++i)
                service().setKeptNodeLatency(record.id, i, nodes[i], latencies[next++ % 5]);
        }
        // The values went straight into the service, so the list is told once for all of them.
        screen->controller().touchList();
        // The call is a toggle and would disconnect a connected screen. It goes through run
        // because connecting may wait on the manual clock.
        if (!screen->controller().isConnected())
            run(screen->controller().toggleConnection());
        shoot(*window, QStringLiteral("connect_three_groups"), light);

        // The dialog fills its URL field from the clipboard, which makes the picture show a filled
        // form.
        QApplication::clipboard()->setText(QStringLiteral("https://sub.example.com/api/v1/client/subscribe"));
        // Detached, because the flow lasts as long as its dialog is open; waiting for it here
        // would never reach the shot.
        diagnostics::runDetached(addSubscriptionFromDialog(screen, screen->subscriptions()));
        shoot(*window, QStringLiteral("subscription_dialog"), light);
        ui::DialogRoute::topmost(window.get())->close();

        diagnostics::runDetached(showSubscriptionManager(screen, screen->subscriptions()));
        shoot(*window, QStringLiteral("subscription_sheet"), light);
        ui::DialogRoute::topmost(window.get())->close();
        QCoreApplication::processEvents();
        // The next theme starts from an empty, disconnected screen again.
        window.reset();
        for (const engine::UserSubscription &record : service().userSubscriptions())
            service().removeUserSubscription(record.id);
        // The screen's controller went with the window, so the shared core is disconnected
        // directly.
        run(core->disconnect());
    }
}

} // namespace
} // namespace solvane::connection
