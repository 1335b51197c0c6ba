// Renders the home and history pages in the real main window on a private X
// server and saves the screen's pixels under the build tree for review. The
// parent test starts Xvfb and runs this program again on it for the child test.

#include "connection/connection_history_page.h"
#include "connection/home_page.h"
#include "connection/session_log_sheet.h"
#include "connection/traffic_holder.h"
#include "l10n/app_locale.h"
#include "support/ui_test_support.h"
#include "support/xvfb_display.h"
#include "ui/app_theme.h"
#include "ui/dialog_route.h"
#include "ui/main_window.h"

#include <QDir>
#include <QScreen>
#include <QTest>

namespace solvane::connection {
namespace {

// Present in the second run's environment and in no other. The parent skips itself when it is set
// and the child fixture skips itself when it is not, so a plain run of the whole program never
// opens windows on the user's own display.
const char *const kChildVariable = "SOLVANE_SCREENSHOT_CHILD";

// Both processes build the path from the same compile-time macro, which is how the parent can look
// for files the child wrote. Creating a folder that already exists succeeds, so calling this for
// each picture does no harm.
QString screenshotDir()
{
    const QString dir = QStringLiteral(SOLVANE_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    return dir;
}

TEST(HomeScreenshots, MainWindowOnAPrivateXServer)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "this is the child";
    test::XvfbServer xvfb;
    if (!xvfb.start())
        GTEST_SKIP() << "Xvfb is not available";
    // A second process is needed because Qt picks its platform plugin and display when the
    // application object is created. By the time this test runs, that choice can no longer be
    // changed in this process.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), xvfb.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(kChildVariable, QStringLiteral("1"));
    child.setProcessEnvironment(env);
    // Forwarding puts the child's own test output into this run's output, so a failed check in the
    // child can be read there.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=HomeScreenshotsChild.*")});
    // The limit is in milliseconds, so five minutes. A child that could not start or is still
    // running gives false here, and the exit code is read only after a finished run.
    ASSERT_TRUE(child.waitForFinished(300'000));
    EXPECT_EQ(child.exitCode(), 0);
    // These five stand for the fourteen pictures the child saves: ten of the home page and four of
    // the history page.
    for (const char *name : {"home_light_disconnected", "home_dark_connected", "home_5000_nodes", "home_width_560",
                             "history_light_sheet"})
        EXPECT_TRUE(QFile::exists(screenshotDir() + "/" + name + ".png")) << name;
}

// Everything follows from the index, so pictures of two runs show the same nodes. Index 13 gives
// "Singapore 03": 13 % 6 picks the second place and 13 / 6 + 1 is 3.
engine::ProxyNode sampleNode(int i)
{
    static const char *const protocols[] = {"vless", "trojan", "vmess", "shadowsocks", "hysteria2"};
    static const char *const places[] = {"Tokyo", "Singapore", "Los Angeles", "Frankfurt", "Hong Kong", "Seoul"};
    engine::ProxyNode node;
    node.name = QStringLiteral("%1 %2").arg(places[i % 6]).arg(i / 6 + 1, 2, 10, QLatin1Char('0'));
    node.server = QStringLiteral("node%1.example.test").arg(i);
    node.port = 443;
    node.protocol = protocols[i % 5];
    // The row mixes quick and slow results with -1 for a failed test and a 0, so that different
    // looks of a latency share one list.
    const int latencies[] = {42, 135, 268, 520, -1, 88, 0};
    // Index 7, 15, 23 and so on keep no latency at all, which is a different state from the -1 of
    // a failed test.
    if (i % 8 != 7)
        node.latencyMs = latencies[i % 7];
    return node;
}

class HomeScreenshotsChild : public test::UiTest {
protected:
    void SetUp() override
    {
        // A skip in SetUp returns from it at once and the test body is not run, but TearDown still
        // is. The window then stays null.
        if (!qEnvironmentVariableIsSet(kChildVariable))
            GTEST_SKIP() << "runs on the private X server only";
        UiTest::SetUp();
        l10n::setAppLocale(QLocale(QLocale::English));
        window = std::make_unique<ui::MainWindow>();
        window->applyWindowOptions(QStringLiteral("Solvane"));
    }

    void TearDown() override
    {
        // A null window means SetUp stopped early. After a skip the base class was never set up
        // either, so its TearDown must not run.
        if (!window)
            return;
        // The window has to go while the environment that the base class provides still stands.
        window.reset();
        UiTest::TearDown();
    }

    // The stored theme mode and the theme built for the application get the same flag, so code
    // that reads either one sees the same look.
    void useLook(bool light)
    {
        useTheme(light ? settings::AppThemeMode::light : settings::AppThemeMode::dark);
        ui::applyAppTheme(*qApp, ui::buildAppTheme(ui::ColorScheme::builtIn(light),
                                                         ui::AppColors::builtIn(light), light));
    }

    // The assertions leave only this helper when they fail; the calling test goes on to its next
    // picture.
    void save(const QString &name)
    {
        window->showWhenReady();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Past the status cross-fade and the route switch's transition.
        QTest::qWait(600);
        // The pixels come from the X server and not from rendering the widget again, so the
        // picture holds what was really on the screen.
        const QPixmap shot = window->screen()->grabWindow(window->winId());
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(shot.save(screenshotDir() + "/" + name + ".png")) << name.toStdString();
    }

    // The count must be at least 4, because the nodes at index 1 and 3 are picked out below.
    NodeListView nodeView(int count)
    {
        NodeListView view;
        view.nodes = engine::NodeList();
        for (int i = 0; i < count; ++i)
            view.nodes->append(sampleNode(i));
        view.currentNode = view.nodes->at(1);
        view.favourites = {view.nodes->at(3).name};
        view.lastUsedNode = view.nodes->at(1).name;
        return view;
    }

    std::unique_ptr<ui::MainWindow> window;
    // TearDown destroys the window, and the page in it, before the members go, so this outlives
    // the page that was built with it.
    TrafficHolder traffic;
};

TEST_F(HomeScreenshotsChild, HomeInEachStateAndTheme)
{
    HomeAccountSummary summary;
    summary.usedGb = 460;
    // The ten extra minutes keep the date more than two days ahead while the pictures are taken.
    summary.expiryDate = QDateTime::currentDateTime().addDays(2).addSecs(600).toString(Qt::ISODate);
    auto *page = new HomePage({}, nodeView(24), summary, {}, traffic, {});
    window->setRootView(page);
    traffic.setValue({3725, 0.42, 3.8});
    struct Scene {
        const char *name;
        ConnectionView connection;
    };
    // Two looks times these four states make eight pictures, from home_light_disconnected to
    // home_dark_error.
    const Scene scenes[] = {
        {"disconnected", {}},
        {"connecting", {false, true, false, {}}},
        {"connected", {true, false, false, {}}},
        {"error", {false, false, false, "Desktop TUN mode is currently only available on Windows. Switch to System "
                                          "Proxy mode."}},
    };
    for (const bool light : {true, false}) {
        useLook(light);
        for (const Scene &scene : scenes) {
            page->setConnection(scene.connection);
            save(QStringLiteral("home_%1_%2").arg(light ? "light" : "dark", scene.name));
        }
    }

    // The loop ended in the dark look and the error state, so both are set again here.
    useLook(true);
    page->setConnection({true, false, false, {}});
    page->setNodeList(nodeView(5000));
    save(QStringLiteral("home_5000_nodes"));

    // A window cannot be resized below its minimum size, so the minimum is lowered first to let
    // the width of 560 take effect.
    window->setMinimumSize(400, 600);
    window->resize(560, 720);
    page->setNodeList(nodeView(24));
    save(QStringLiteral("home_width_560"));
}

TEST_F(HomeScreenshotsChild, HistoryWithItsSheetOpen)
{
    settings::SessionRecord free;
    free.date = QDateTime(QDate(2026, 3, 14), QTime(9, 5));
    free.node = QStringLiteral("Hong Kong 03");
    free.uploadMb = 12.5;
    free.downloadMb = 1536;
    free.durationSeconds = 3725;
    free.server = QStringLiteral("hk3.example.test");
    free.port = 8443;
    free.protocol = QStringLiteral("vless");
    free.network = QStringLiteral("ws");
    // The first entry's ts is 09:05 UTC on 14 March 2026, the clock time given in the record's
    // date; the second has 0 in its place.
    free.setAccessLog(util::Json::array({util::Json{{"dest", "www.example.test:443"}, {"out", "proxy"}, {"ts", 1773479100}},
                                         util::Json{{"dest", "cdn.example.test:443"}, {"out", "direct"}, {"ts", 0}}}));
    // This record leaves server, port, protocol, network and access log unset, so the page shows a
    // sparse record beside a full one.
    settings::SessionRecord signedIn;
    signedIn.date = free.date.addDays(-1);
    signedIn.node = QStringLiteral("Tokyo 01 — a node with a long name that needs two lines on a card");
    signedIn.uploadMb = 0.4;
    signedIn.downloadMb = 80.25;
    signedIn.durationSeconds = 59;
    // Each record is stored to the end before the page is created, and the older one goes in
    // first.
    for (const settings::SessionRecord &record : {signedIn, free})
        test::runTask(settings::SettingsService::instance().addSession(record));

    auto *page = new ConnectionHistoryPage;
    window->setRootView(page);
    for (const bool light : {true, false}) {
        useLook(light);
        save(QStringLiteral("history_%1").arg(light ? "light" : "dark"));
        ui::DialogRoute *sheet = showSessionLog(page, free);
        save(QStringLiteral("history_%1_sheet").arg(light ? "light" : "dark"));
        // Closing the sheet clears the way for the next round, whose first picture shows the page
        // without it.
        sheet->close();
    }
}

} // namespace
} // namespace solvane::connection
