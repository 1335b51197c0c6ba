// The tray controller over a fake tray: what it sets, what a press or a menu
// click runs, and where it looks for its icon.
#include "l10n/app_locale.h"
#include "shell/tray_controller.h"
#include "support/fake_tray_backend.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace solvane::shell {
namespace {

using Kind = platform::TrayEvent::Kind;

// Each test drives a real controller over a fake tray. The backend records what it is given, such
// as menu, tooltip and icon paths, while the four counters show which callbacks ran.
class TrayControllerTest : public ::testing::Test {
protected:
    // The labels below are compared as English text. Setting the locale before each test also
    // undoes the switch to Chinese that one test makes.
    void SetUp() override { l10n::setAppLocale(QLocale(QLocale::English)); }

    // Called by each test rather than from SetUp, so that a test can look at the tray before it is
    // set up, or set it up twice. Each callback only raises its own counter.
    void init()
    {
        tray.initTray([this] { ++connects; }, [this] { ++disconnects; }, [this] { ++quits; }, [this] { ++shows; });
    }

    // The controller takes the backend by reference, so the backend is declared first: it is then
    // built before the controller and destroyed after it.
    test::FakeTrayBackend backend;
    TrayController tray{backend};
    int connects = 0, disconnects = 0, quits = 0, shows = 0;
};

TEST_F(TrayControllerTest, RefreshedMenuReadsAppNameConnectAndQuitWithFreshIdsEachBuild)
{
    // The first setup names the top item "Show Window"; only a refresh puts the application name
    // there, which is why both states are compared.
    init();
    EXPECT_EQ(backend.menuLabels(), (QStringList{"Show Window", "-", "Connect", "-", "Quit"}));
    EXPECT_EQ(backend.toolTip(), "Solvane - Disconnected");

    tray.refreshTrayTexts();
    EXPECT_EQ(backend.menuLabels(), (QStringList{"Solvane", "-", "Connect", "-", "Quit"}));
    // A copy of the five items, kept because the next refresh replaces the menu and the ids of
    // both builds are compared below.
    const QList<platform::TrayMenuItem> first = backend.menu();

    l10n::setAppLocale(QLocale(QLocale::Chinese, QLocale::China));
    tray.refreshTrayTexts();
    EXPECT_EQ(backend.menuLabels(), (QStringList{"Solvane", "-", "连接", "-", "退出"}));
    EXPECT_EQ(backend.toolTip(), "Solvane - 未连接");

    // A set drops duplicates: two menus of five items must give 10 ids, and one reused id would
    // leave 9.
    QSet<int> ids;
    for (const auto &item : first + backend.menu())
        ids.insert(item.id);
    EXPECT_EQ(ids.size(), first.size() + backend.menu().size()) << "every item, separators too, has its own id";
}

TEST_F(TrayControllerTest, TextsBeforeInitAreKeptUntilTheTrayIsSetUp)
{
    // The order is connect, quit, status, show. The third text, "Getrennt", has no menu item, so
    // it is missing from the labels expected after init.
    tray.updateTrayTexts("Verbinden", "Beenden", "Getrennt", "Zeigen");
    EXPECT_TRUE(backend.menu().isEmpty());
    EXPECT_TRUE(backend.iconPaths().isEmpty());
    init();
    EXPECT_EQ(backend.menuLabels(), (QStringList{"Zeigen", "-", "Verbinden", "-", "Beenden"}));
}

TEST_F(TrayControllerTest, PressesAndClicksRunTheirCallbacksAndStaleIdsNothing)
{
    init();
    // Taken before the refresh, which rebuilds the menu under new ids. A click that was still
    // under way for the old menu would carry such an id.
    const int staleQuit = backend.idOf("quit");
    tray.refreshTrayTexts();

    backend.clickItem(staleQuit);
    EXPECT_EQ(quits, 0) << "an id of an earlier menu";
    backend.clickItem(backend.idOf("quit"));
    backend.clickItem(backend.idOf("connect"));
    backend.clickItem(backend.idOf("show"));
    backend.clickItem(backend.menu().at(1).id); // a separator
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(disconnects, 0);
    EXPECT_EQ(shows, 1);

    // Of these three presses just one may count, taking shows from 1 to 2: the left button going
    // down. Otherwise a single click, down and up, would show the window twice.
    backend.press(Kind::iconMouseDown);
    backend.press(Kind::iconMouseUp);
    backend.press(Kind::iconRightMouseUp);
    EXPECT_EQ(shows, 2);
    EXPECT_EQ(backend.menuPopUps(), 0);
    backend.press(Kind::iconRightMouseDown);
    EXPECT_EQ(backend.menuPopUps(), 1);
}

TEST_F(TrayControllerTest, ALaterShellReplacesCallbacksWithoutASecondListener)
{
    init();
    int laterShows = 0;
    // The first three callbacks are left empty on purpose, so that the click on "quit" below meets
    // an unset one.
    tray.initTray({}, {}, {}, [&] { ++laterShows; });
    EXPECT_EQ(backend.listenerCount(), 1);
    EXPECT_EQ(backend.iconPaths().size(), 2) << "icon and menu are set again";
    backend.press(Kind::iconMouseDown);
    backend.clickItem(backend.idOf("quit"));
    EXPECT_EQ(laterShows, 1);
    EXPECT_EQ(shows, 0);
    EXPECT_EQ(quits, 0) << "an unset callback does nothing";
}

TEST_F(TrayControllerTest, ARemovedTrayRunsNothingAndStaysOffTheDesktopUntilTheNextShell)
{
    init();
    EXPECT_TRUE(backend.isIconShown());
    tray.removeTray();
    EXPECT_FALSE(tray.isTrayShown());
    EXPECT_FALSE(backend.isIconShown());
    backend.press(Kind::iconMouseDown);
    backend.clickItem(backend.idOf("quit"));
    EXPECT_EQ(shows, 0);
    EXPECT_EQ(quits, 0);
    // The texts are still taken in while the tray is removed. The menu after the next init
    // therefore starts with "Solvane" and not with "Show Window".
    tray.refreshTrayTexts();
    EXPECT_FALSE(backend.isIconShown()) << "new texts wait for the next shell";

    init();
    EXPECT_TRUE(backend.isIconShown());
    EXPECT_EQ(backend.listenerCount(), 1);
    EXPECT_EQ(backend.menuLabels(), (QStringList{"Solvane", "-", "Connect", "-", "Quit"}));
}

TEST_F(TrayControllerTest, IconIsTheFirstCandidateThatExistsElseTheFirstWithTheCriticalLines)
{
    // The third and fourth candidates are built from the current directory at the time of the
    // call, so the list differs after a change of directory.
    const QStringList candidates = TrayController::iconCandidates();
    const QString exe = QCoreApplication::applicationDirPath();
    const QString cwd = QDir::currentPath();
    EXPECT_EQ(candidates, (QStringList{
                              exe + "/data/app_assets/assets/icons/app_icon.ico",
                              exe + "/data/app_assets/assets/icons/app_icon.png",
                              cwd + "/assets/icons/app_icon.ico",
                              cwd + "/assets/icons/app_icon.png",
                              "assets/icons/app_icon.ico",
                              "assets/icons/app_icon.png",
                          }));

    // The build ships the icon beside the test program.
    {
        // The capture lives only in this block, so the failing lookup further down is checked
        // against a log of its own.
        test::LogCapture log;
        init();
        ASSERT_EQ(backend.iconPaths().size(), 1);
        EXPECT_EQ(backend.iconPaths().first(), candidates.first());
        EXPECT_TRUE(log.contains("[Tray] Found icon at: " + candidates.first()));
    }

    // From a working directory without icons, with the shipped ones moved away.
    QTemporaryDir emptyDir;
    const QString shipped = exe + "/data/app_assets";
    const QString aside = exe + "/data/app_assets.aside";
    // From here until both the directory and the name are put back, no fatal assertion may be
    // used: an early return would leave the icons moved away for whatever runs next.
    ASSERT_TRUE(QDir().rename(shipped, aside));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(emptyDir.path());
    test::LogCapture log;
    backend.failSettingIcon("unreadable");
    tray.updateTrayIcon();
    // Asked for while the empty directory is still current, because the logged list holds paths
    // built from that directory.
    const QStringList asBuilt = TrayController::iconCandidates();
    QDir::setCurrent(previous);
    QDir().rename(aside, shipped);

    const QStringList lines = log.lines();
    EXPECT_TRUE(lines.contains("[Tray] CRITICAL: No icon file found in any candidate path!")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("[Tray] Candidates were: [" + asBuilt.join(", ") + "]"));
    // With no candidate on disk the first one is handed to the tray all the same, and the error it
    // answers with is logged rather than passed on.
    EXPECT_EQ(backend.iconPaths().last(), exe + "/data/app_assets/assets/icons/app_icon.ico");
    EXPECT_TRUE(lines.contains("[Tray] Set icon error: unreadable"));
    EXPECT_EQ(backend.toolTip(), "Solvane - Disconnected") << "left as it was";
}

} // namespace
} // namespace solvane::shell
