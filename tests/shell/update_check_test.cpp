// The update check: the reading of a reply, and the checks at start and on
// demand against the fake panel, with the dialog they open.
#include "support/query_test_env.h"

#include "l10n/app_locale.h"
#include "platform/url_launcher.h"
#include "security/api_config.h"
#include "settings/settings_service.h"
#include "shell/update_check.h"
#include "shell/update_dialog.h"
#include "shell/update_service.h"
#include "ui/dialog_route.h"
#include "ui/pressable_area.h"
#include "ui/toast.h"

#include <QDateTime>
#include <QSysInfo>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace solvane::shell {
namespace {

using util::Json;

// Runs one table of replies through the parser. Each row changes one thing, and its label names
// the failing row through the scoped trace.
TEST(UpdateInfoTest, OnlyBooleanTrueCountsAndUnusableDownloadsAreDropped)
{
    struct Case {
        const char *label;
        Json data;
        bool hasUpdate;
        bool force;
        QString version;
        QList<UpdateDownload> downloads;
    };
    // Two of the four downloads survive: the one with an empty url and the bare string are
    // dropped, while the one without a name is kept with an empty name.
    const Json full = {{"has_update", true},
                       {"force_update", true},
                       {"latest_version", "1.2.0"},
                       {"release_notes", "Fixes"},
                       {"download_urls",
                        {{{"name", "DMG"}, {"url", "https://dl.example/a.dmg"}},
                         {{"name", "empty"}, {"url", ""}},
                         "https://dl.example/not-an-object",
                         {{"url", "https://dl.example/b.zip"}}}}};
    // The rows pin down the types: the text "true" and the number 1 do not count as true, force is
    // dropped when has_update is not true, and a numeric version 2 is read as "2". An unusable
    // download list empties the downloads but leaves hasUpdate as it was.
    const Case cases[] = {
        {"a full reply", full, true, true, "1.2.0",
         {{"DMG", "https://dl.example/a.dmg"}, {"", "https://dl.example/b.zip"}}},
        {"has_update as text", {{"has_update", "true"}}, false, false, "", {}},
        {"has_update as 1", {{"has_update", 1}}, false, false, "", {}},
        {"force without has_update", {{"force_update", true}, {"latest_version", 2}}, false, false, "2", {}},
        {"force as text", {{"has_update", true}, {"force_update", "true"}}, true, false, "", {}},
        {"only an empty url", {{"has_update", true}, {"download_urls", {{{"name", "x"}, {"url", ""}}}}}, true, false, "", {}},
        {"downloads not a list", {{"has_update", true}, {"download_urls", {{"url", "https://x"}}}}, true, false, "", {}},
        {"not an object", Json::array(), false, false, "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const UpdateInfo info = parseUpdateInfo(c.data);
        EXPECT_EQ(info.hasUpdate, c.hasUpdate);
        EXPECT_EQ(info.force, c.force);
        EXPECT_EQ(info.latestVersion, c.version);
        EXPECT_EQ(info.downloads, c.downloads);
    }
    EXPECT_EQ(parseUpdateInfo(full).releaseNotes, "Fixes");
    // Parentheses and quotes are taken out and their content stays, so ("bookworm") becomes
    // bookworm.
    EXPECT_EQ(updateCheckOsVersion(R"(Version 14.2 (Build 23C64))"), "Version 14.2 Build 23C64");
    EXPECT_EQ(updateCheckOsVersion(R"(Debian GNU/Linux 12 ("bookworm"))"), "Debian GNU/Linux 12 bookworm");
}

// Runs the real update service against the fake panel. The shell widget is the parent on which
// dialogs and toasts are looked up, and the launcher records addresses instead of opening them.
class UpdateCheckTest : public test::PanelEnvironment {
protected:
    void SetUp() override
    {
        PanelEnvironment::SetUp();
        l10n::setAppLocale(QLocale(QLocale::English));
        test::runTask(settings::SettingsService::instance().loadSettings());
        platform::UrlLauncher::setInstance(&launcher);
        shell = std::make_unique<QWidget>();
        shell->resize(1000, 720);
        shell->show();
        // A fatal failure here makes the test framework skip the test body, but TearDown still
        // runs.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shell.get()));
    }

    void TearDown() override
    {
        // The shell goes first, while the launcher and clock that its dialogs may use are still
        // installed. Both are members of the fixture, so their global pointers must be cleared
        // before the fixture is destroyed.
        shell.reset();
        platform::UrlLauncher::setInstance(nullptr);
        platform::Clock::setInstance(nullptr);
        PanelEnvironment::TearDown();
    }

    // Must run before startCheck, which advances this clock. The reference stays good until the
    // next call, since emplace replaces the clock it refers to.
    platform::ManualClock &useManualClock(qint64 startMs)
    {
        clock.emplace(startMs);
        platform::Clock::setInstance(&*clock);
        return *clock;
    }

    // Changes the panel's stored reply, which the next check then reads; a dialog already open is
    // not affected.
    void offer(Json update) { panel.command({{"cmd", "set_store"}, {"field", "update"}, {"value", std::move(update)}}); }

    // Gives null both when no dialog is open and when the topmost one is of another type.
    UpdateDialog *openDialog() const
    {
        ui::DialogRoute *route = ui::DialogRoute::topmost(shell.get());
        return route ? qobject_cast<UpdateDialog *>(route->body()) : nullptr;
    }

    // Closes through the route itself, which also works for a forced dialog. The route can outlive
    // the call, so the wait keeps the next lookup from finding the old dialog.
    void closeDialog()
    {
        if (ui::DialogRoute *route = ui::DialogRoute::topmost(shell.get()))
            route->close();
        test::waitUntil([&] { return !ui::DialogRoute::topmost(shell.get()); });
    }

    // A start of the shell: the check 2 s later on the manual clock.
    void startCheck()
    {
        bool done = false;
        std::exception_ptr error;
        // The check has to be started before the clock is advanced, so that its delay is already
        // counting. The returned object is held until the end of the function, and it writes to
        // the two locals declared before it.
        auto running = test::detail::capture(checkForUpdateAtStart(shell.get()), error, done);
        clock->advance(kUpdateCheckStartDelay);
        ASSERT_TRUE(test::waitUntil([&] { return done; }, 30s));
    }

    // A manual check has no starting delay, so it needs no manual clock and can simply be run to
    // its end.
    void checkManually()
    {
        test::runTask(checkForUpdateManually(shell.get()));
    }

    // An empty string stands for no toast, which lets a test wait until some text appears.
    QString toastText() const
    {
        ui::ToastView *toast = ui::ToastMessenger::of(shell.get()).current();
        return toast ? toast->message() : QString();
    }

    Json lastUpdateEnvelope()
    {
        // The loop does not stop at the first match, so a later request overwrites an earlier one.
        // Without a match the value stays null.
        Json found;
        for (const Json &request : panel.requests(QStringLiteral("/api/v2/query")))
            if (request["action"] == "app.check_update")
                found = request["envelope"];
        return found;
    }

    platform::RecordingUrlLauncher launcher;
    std::optional<platform::ManualClock> clock;
    std::unique_ptr<QWidget> shell;
};

// It has no force_update, so the dialog it opens offers "Later" and the start check respects a
// stored skip.
const Json kOptional = {{"has_update", true},
                        {"latest_version", "1.2.0"},
                        {"download_urls", {{{"name", "Download"}, {"url", "https://dl.example/a.dmg"}}}}};

TEST_F(UpdateCheckTest, SendsPlatformVersionCodeAndSystemVersionWithoutTheSessionToken)
{
    // Stored before the check, because a missing token in the request proves nothing unless there
    // was one to send.
    security::ApiConfig().saveSessionToken(QStringLiteral("session-token-secret"));
    const auto info = test::runTask(UpdateService::instance().checkForUpdate());
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->hasUpdate);
    const Json envelope = lastUpdateEnvelope();
    // The system version is worked out by the same function on the machine running the test, so
    // the comparison holds on any system. Platform and version code are fixed values.
    EXPECT_EQ(envelope["p"], (Json{{"platform", "macos"},
                                   {"version_code", 10106},
                                   {"os_version", updateCheckOsVersion(QSysInfo::prettyProductName()).toStdString()}}));
    EXPECT_TRUE(envelope["s"].is_null()) << envelope.dump();
}

// The clock stays near the real time, which the panel checks queries against;
// "Later" a day ago is written as the skip time it would have stored.
TEST_F(UpdateCheckTest, LaterKeepsTheStartDialogAwayForADayButNotAForcedOneNorAManualCheck)
{
    platform::ManualClock &manual = useManualClock(QDateTime::currentMSecsSinceEpoch());
    offer(kOptional);
    startCheck();
    UpdateDialog *dialog = openDialog();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(dialog->laterButton());
    dialog->laterButton()->activate();
    ASSERT_TRUE(test::waitUntil([&] { return !openDialog(); }));
    // The manual clock stands still after startCheck, so the stored time can be compared exactly:
    // it is the starting time plus the check's delay.
    EXPECT_EQ(UpdateService::instance().readLastUpdateSkip(), manual.nowMs());

    // "Later" at 10:00: the start at 09:59 the next day asks nothing.
    UpdateService::instance().writeLastUpdateSkip(manual.nowMs() + kUpdateCheckStartDelay.count() - (23h + 59min) / 1ms);
    // The skip written above already includes the delay that startCheck is about to add. When the
    // check runs, the skip is therefore exactly 23 h 59 min old, which is 86,340,000 ms and just
    // short of a day.
    startCheck();
    EXPECT_FALSE(openDialog()) << "within the day";

    // The same skip is still stored, so the dialog opens because the manual check does not look at
    // it.
    checkManually();
    EXPECT_TRUE(openDialog()) << "asked for, it is shown";
    closeDialog();

    // The skip is still less than a day old at the next start, by now 23 h 59 min plus one more
    // start delay. An optional update would stay hidden here, so the dialog shows that force
    // passes over the skip.
    offer({{"has_update", true}, {"force_update", true}, {"latest_version", "2.0.0"}});
    startCheck();
    ASSERT_TRUE(openDialog()) << "a forced update at every start";
    EXPECT_FALSE(openDialog()->laterButton());
    closeDialog();

    // ... and the start at 10:01 asks again.
    offer(kOptional);
    // Here the skip is 24 h 1 min old when the check runs, or 86,460,000 ms, just past the day.
    // Together with the 23 h 59 min case it fixes the limit to within two minutes.
    UpdateService::instance().writeLastUpdateSkip(manual.nowMs() + kUpdateCheckStartDelay.count() - (24h + 1min) / 1ms);
    startCheck();
    EXPECT_TRUE(openDialog());
}

TEST_F(UpdateCheckTest, NoDialogWithoutAnUpdateAndTheManualCheckTellsFailureApart)
{
    useManualClock(QDateTime::currentMSecsSinceEpoch());
    // The number 1 is not a true has_update, and force_update alone must not open a dialog either.
    offer({{"has_update", 1}, {"force_update", true}});
    startCheck();
    EXPECT_FALSE(openDialog());
    // From here on the default clock is back, so startCheck can no longer be used: advancing the
    // manual clock would not move the check's delay.
    platform::Clock::setInstance(nullptr);

    checkManually();
    EXPECT_FALSE(openDialog());
    EXPECT_EQ(toastText(), "Already up to date");
    // The first toast has to be gone before the failing check. Otherwise the wait for some toast
    // text would end at once on "Already up to date".
    ui::ToastMessenger::of(shell.get()).hideCurrent();
    test::waitUntil([&] { return ui::ToastMessenger::of(shell.get()).phase() == ui::ToastMessenger::Phase::idle; });

    // The rule matches the path and the action, so only the update query fails. The user sees the
    // general failure text and not the panel's own message.
    panel.addRule({{"match", {{"path", "/api/v2/query"}, {"action", "app.check_update"}}},
                   {"reply", {{"c", 500}, {"m", "update service down"}}}});
    checkManually();
    EXPECT_FALSE(openDialog());
    ASSERT_TRUE(test::waitUntil([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(toastText(), "Update check failed");
    EXPECT_EQ(ui::ToastMessenger::of(shell.get()).current()->type(), ui::ToastType::error);
}

TEST_F(UpdateCheckTest, AForcedDialogStaysAndAnOptionalOneLeavesOnAnOutsideClickWithoutASkip)
{
    // No callback is passed for a skip, since a forced dialog has no "Later" that could run it.
    UpdateInfo forced = parseUpdateInfo({{"has_update", true}, {"force_update", true}, {"latest_version", "2.0.0"}});
    showUpdateDialog(shell.get(), forced, {});
    ASSERT_TRUE(openDialog());
    EXPECT_TRUE(openDialog()->requiredBadge());
    // Both events go to the route, which covers the shell around the dialog. The point (5, 5) lies
    // in its corner, away from the dialog.
    QTest::keyClick(ui::DialogRoute::topmost(shell.get()), Qt::Key_Escape);
    QTest::mouseClick(ui::DialogRoute::topmost(shell.get()), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(openDialog()) << "neither Escape nor a click outside closes it";
    closeDialog();

    // The callback stores a skip as "Later" would. If the outside click ran it, the read at the
    // end would find a time.
    showUpdateDialog(shell.get(), parseUpdateInfo(kOptional),
                     [] { test::runTask(UpdateService::instance().rememberUpdateSkip()); });
    ASSERT_TRUE(openDialog());
    QTest::mouseClick(ui::DialogRoute::topmost(shell.get()), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(test::waitUntil([&] { return !openDialog(); }));
    EXPECT_FALSE(UpdateService::instance().readLastUpdateSkip()) << "the next start asks again";
}

// Downloads go over https; plain http only to this computer, as the other
// openers allow it.
TEST_F(UpdateCheckTest, DownloadButtonsOpenOnlyHttpsAddresses)
{
    // Each address gets its button, and the choice is made only when one is pressed. The lookalike
    // begins with the loopback address but names another host, so comparing the start of the text
    // would wrongly let it through.
    const UpdateInfo info = parseUpdateInfo({{"has_update", true},
                                             {"download_urls",
                                              {{{"name", "Web"}, {"url", "https://dl.example/a.dmg"}},
                                               {{"name", "Plain"}, {"url", "http://dl.example/a.zip"}},
                                               {{"name", "File"}, {"url", "file:///etc/passwd"}},
                                               {{"name", "Scheme"}, {"url", "ravozad://login?token=x"}},
                                               {{"name", "Broken"}, {"url", "https://exa mple.com/%zz"}},
                                               {{"name", "Plain to a lookalike"}, {"url", "http://127.0.0.1.example/a"}},
                                               {{"name", "Loopback"}, {"url", "http://127.0.0.1:18480/a.zip"}}}}});
    showUpdateDialog(shell.get(), info, {});
    UpdateDialog *dialog = openDialog();
    ASSERT_TRUE(dialog);
    ASSERT_EQ(dialog->downloadButtons().size(), 7);
    // Only the first download is drawn as the main choice.
    EXPECT_TRUE(dialog->downloadButtons().first()->isPrimary());
    EXPECT_FALSE(dialog->downloadButtons().last()->isPrimary());
    for (UpdateDownloadButton *button : dialog->downloadButtons())
        button->activate();
    // Seven presses leave two openings, the first and the last entry, in the order they were
    // pressed.
    EXPECT_EQ(launcher.opened(),
              (QList<QUrl>{QUrl("https://dl.example/a.dmg"), QUrl("http://127.0.0.1:18480/a.zip")}));
    EXPECT_TRUE(openDialog()) << "the dialog stays open";
}

TEST_F(UpdateCheckTest, DialogScreenshotsInLightAndDark)
{
    const QString dir = QStringLiteral(SOLVANE_BINARY_DIR) + "/screenshots";
    QDir().mkpath(dir);
    const UpdateInfo info = parseUpdateInfo(
        {{"has_update", true},
         {"force_update", true},
         {"latest_version", "1.2.0"},
         {"release_notes", "Faster connects.\nA tray icon that follows the theme.\nFixes for the node list."},
         {"download_urls",
          {{{"name", "Download for macOS"}, {"url", "https://dl.example/a.dmg"}},
           {{"name", "Mirror"}, {"url", "https://mirror.example/a.dmg"}}}}});
    for (const auto &[mode, name] : {std::pair{settings::AppThemeMode::light, "light"}, std::pair{settings::AppThemeMode::dark, "dark"}}) {
        // The theme is set before the dialog is built, so that the whole picture is drawn in one
        // mode.
        test::runTask(settings::SettingsService::instance().setThemeMode(mode));
        showUpdateDialog(shell.get(), info, {});
        ASSERT_TRUE(openDialog());
        // Without this wait the picture could be taken halfway through the fade and would differ
        // from run to run.
        QTest::qWait(400); // the barrier's fade
        // Grabbing the shell draws its child widgets too, so the picture holds the dialog together
        // with the dimmed page behind it.
        EXPECT_TRUE(shell->grab().save(dir + "/update-dialog-" + name + ".png"));
        // Closed in each round, so that the second picture does not show two dialogs on top of
        // each other.
        closeDialog();
    }
}

} // namespace
} // namespace solvane::shell
