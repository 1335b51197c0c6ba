/*
 * Checks application start from stored settings to the first painted window, and how errors on the
 * way are recorded. The tests load the settings, put a root view in a window and run the startup
 * steps to their end, then look at logs, breadcrumbs, pixels and colours. Settings, breadcrumbs,
 * the frame gate, the panel services and the clock are shared by the whole process, so a test that
 * replaces one of them has to put it back or rely on set-up to do so.
 */
#include "diagnostics/breadcrumb_log.h"
#include "diagnostics/crash_report.h"
#include "diagnostics/error_hooks.h"
#include "panel/airport_service.h"
#include "panel/panel_data_cache.h"
#include "platform/appearance.h"
#include "platform/paths.h"
#include "platform/preferences_store.h"
#include "settings/locale_setting.h"
#include "settings/settings_service.h"
#include "shell/auth_gate.h"
#include "shell/root_app.h"
#include "shell/startup.h"
#include "support/test_env.h"
#include "ui/first_frame_gate.h"
#include "ui/main_window.h"
#include "ui/theme_provider.h"
#include "util/logger.h"

#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>

using namespace solvane;
using namespace std::chrono_literals;
using settings::SettingsService;

namespace {

// Gives each test an isolated environment with an empty breadcrumb log and freshly loaded
// settings.
class StartupTest : public test::IsolatedEnvironment {
protected:
    void SetUp() override
    {
        IsolatedEnvironment::SetUp();
        // The log is one instance for the process; entries left by an earlier test would break the
        // exact counts of 1 and 2 expected below.
        diagnostics::BreadcrumbLog::instance().clear();
        // Comes after the base set-up, so the settings are read from the isolated environment.
        test::runTask(SettingsService::instance().loadSettings());
    }

    // Counts the JSON files in the crash_logs directory; a directory that does not exist yet gives
    // 0.
    int crashRecordCount()
    {
        return int(QDir(platform::Paths::documentsDir() + "/crash_logs").entryList({"*.json"}, QDir::Files).size());
    }
};

} // namespace

// Codes match exactly, with an underscore: "zh_TW" gives Chinese in Taiwan while "zh-TW" gives
// nothing. No value also covers "auto", unknown codes, the empty string and an unset setting, so
// callers must handle it.
TEST(LocaleSettingTest, MapsStoredCodes)
{
    EXPECT_EQ(settings::localeForLanguageSetting(QString("zh_TW"))->territory(), QLocale::Taiwan);
    EXPECT_EQ(settings::localeForLanguageSetting(QString("zh_TW"))->language(), QLocale::Chinese);
    EXPECT_EQ(settings::localeForLanguageSetting(QString("ar"))->language(), QLocale::Arabic);
    EXPECT_EQ(settings::localeForLanguageSetting(QString("id"))->language(), QLocale::Indonesian);
    for (const char *code : {"zh-TW", "auto", "xx", ""})
        EXPECT_FALSE(settings::localeForLanguageSetting(QString(code)).has_value()) << code;
    EXPECT_FALSE(settings::localeForLanguageSetting(std::nullopt).has_value());
}

TEST_F(StartupTest, PlatformErrorLogsRedactedBreadcrumbsAndRecords)
{
    test::LogCapture log;
    // 27 characters of text and 121 x's make 148, so the breadcrumb's cut at 120 keeps the text
    // and the first 93 x's.
    const QString error = "failed for bob@example.com " + QString(121, 'x');
    EXPECT_TRUE(diagnostics::onPlatformError(error));
    EXPECT_TRUE(log.contains("[Main] Platform error: failed for <EMAIL>"));
    EXPECT_FALSE(log.contains("bob@example.com"));
    const auto &crumbs = diagnostics::BreadcrumbLog::instance().entries();
    ASSERT_EQ(crumbs.size(), 1u);
    EXPECT_EQ(crumbs.back().message, "PlatformError: " + error.left(120));
    EXPECT_EQ(crumbs.back().level, diagnostics::BreadcrumbLevel::error);
    // The record is not expected to be on disk when the error hook returns, hence the wait.
    EXPECT_TRUE(test::waitUntil([&] { return crashRecordCount() == 1; }, 20s));
}

// The switch stops only the record on disk: both errors still leave a breadcrumb, and the platform
// error is still logged.
TEST_F(StartupTest, NoCrashRecordWhenReportsAreOff)
{
    preferences().setBool(SettingsService::kCrashReportKey, false);
    // The preference was written straight to the store, so the settings service has to load again
    // to see it.
    test::runTask(SettingsService::instance().loadSettings());
    test::LogCapture log;
    diagnostics::onPlatformError("boom");
    // Exactly 120 characters, the longest text the breadcrumb keeps whole.
    diagnostics::onFrameworkError(QString(120, 'f'));
    // Gives queued work a turn, so that a count of 0 does not merely mean that a write was still
    // pending.
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.contains("[Main] Platform error: boom"));
    EXPECT_EQ(diagnostics::BreadcrumbLog::instance().entries().size(), 2u);
    EXPECT_EQ(diagnostics::BreadcrumbLog::instance().entries().back().message, "QtError: " + QString(120, 'f'));
    EXPECT_EQ(crashRecordCount(), 0);
}

TEST_F(StartupTest, FailingStepsStillShowTheWindow)
{
    // A preferences file that cannot be read (set aside and reported; the store
    // starts empty) and a subscription load that throws.
    platform::PreferencesStore::setInstance(nullptr);
    // Written after the old store is dropped, so the store created next is the one that meets the
    // broken text.
    QFile prefs(platform::Paths::preferencesFile());
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly | QIODevice::Truncate));
    prefs.write("{broken");
    prefs.close();

    ui::MainWindow window;
    auto *root = new shell::RootApp;
    window.setRootView(root);
    shell::Startup startup(&window, root);
    // The unreachable co_return makes the lambda a coroutine: the exception is then kept in the
    // task and surfaces where startup awaits it, not at the call.
    startup.setLoadUserSubscriptions([]() -> QCoro::Task<> {
        throw std::runtime_error("subscription store unreadable");
        co_return;
    });
    test::LogCapture log;
    test::runTask(startup.startAfterFirstFrame());

    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.size(), ui::MainWindow::kInitialSize);
    EXPECT_EQ(window.minimumSize(), ui::MainWindow::kMinimumSize);
    EXPECT_EQ(window.windowTitle(), "Solvane");
    EXPECT_TRUE(log.contains("[Main] Platform error: Preferences file could not be read (not a JSON object)"));
    EXPECT_TRUE(log.contains("[Main] Platform error: loadUserSubscriptions"));
    EXPECT_TRUE(log.contains("subscription store unreadable"));
    // Defaults stay in force.
    EXPECT_EQ(SettingsService::instance().themeMode(), settings::AppThemeMode::dark);
}

TEST_F(StartupTest, GateReleasesFirstFrameAfterThreeFrames)
{
    ui::preserveSplash();
    ui::MainWindow window;
    auto *root = new shell::RootApp;
    window.setRootView(root);
    // Attached before startup runs, so that an early release would be counted too.
    QSignalSpy released(&ui::FirstFrameGate::instance(), &ui::FirstFrameGate::released);
    shell::Startup startup(&window, root);
    test::runTask(startup.startAfterFirstFrame());

    ASSERT_TRUE(test::waitUntil([&] { return released.count() == 1; }, 20s));
    EXPECT_EQ(root->home()->framesSeen(), shell::AuthGate::kFramesBeforeRelease);
    EXPECT_FALSE(ui::FirstFrameGate::instance().isHeld());
    // Removing the splash again after the release must not emit the signal a second time.
    ui::removeNativeSplash();
    EXPECT_EQ(released.count(), 1);
}

TEST_F(StartupTest, FirstFrameLineFollowsTheWindowsFirstPaint)
{
    ui::preserveSplash();
    ui::MainWindow window;
    auto *root = new shell::RootApp;
    window.setRootView(root);
    shell::Startup startup(&window, root);
    int paints = 0;
    QObject::connect(&ui::FirstFrameGate::instance(), &ui::FirstFrameGate::framePainted, &window,
                     [&paints] { ++paints; });
    // -1 means the line has not been logged, 0 that it came before any paint, and 1 or more that a
    // paint preceded it.
    int paintsAtLine = -1;
    util::Logger::setSink([&](const QString &line) {
        if (line.contains("first frame rendered"))
            paintsAtLine = paints;
    });
    startup.scheduleFirstFrame();
    // Scheduling only queues the work; nothing is logged before the event loop runs.
    EXPECT_EQ(paintsAtLine, -1);
    const bool finished = test::waitUntil([&] { return startup.finished(); }, 20s);
    // The sink refers to local variables, so it is removed before the assertion below can leave
    // the test.
    util::Logger::setSink({});
    ASSERT_TRUE(finished);
    EXPECT_GE(paintsAtLine, 1);
    EXPECT_TRUE(window.isVisible());
    ASSERT_TRUE(test::waitUntil([&] { return !ui::FirstFrameGate::instance().isHeld(); }, 20s));
}

// Texts nobody colours themselves (the title bar) draw in the theme's text
// colour: pixels of the label close to it are on the screen. The gate's
// screens colour their own texts.
TEST_F(StartupTest, WindowTextsTakeTheThemesTextColour)
{
    for (const char *theme : {"light", "dark"}) {
        SCOPED_TRACE(theme);
        // The root view is built with the defaults first; the stored theme arrives with the settings.
        preferences().setString(SettingsService::kThemeKey, theme);
        ui::MainWindow window;
        auto *root = new shell::RootApp;
        window.setRootView(root);
        shell::Startup startup(&window, root);
        test::runTask(startup.startAfterFirstFrame());
        // Read after startup, when the stored theme has replaced the defaults.
        const QColor expected = root->scheme().onSurface;
        const QImage frame = window.grab().toImage();
        const QList<QLabel *> labels = window.findChildren<QLabel *>();
        int checked = 0;
        for (const QLabel *label : labels) {
            // Skips hidden labels and those inside the gate's screens.
            if (!label->isVisible() || root->home()->isAncestorOf(label))
                continue;
            ++checked;
            SCOPED_TRACE(label->text().toStdString());
            EXPECT_EQ(label->palette().color(QPalette::WindowText), expected);
            // Label coordinates index the grabbed image directly, which holds at a device pixel
            // ratio of 1.
            const QRect area(label->mapTo(&window, QPoint()), label->size());
            int near = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor c = frame.pixelColor(x, y);
                    // The comparison adds 0 or 1. Differences of 4, 4 and 4 sum to 12 and count;
                    // 5, 4 and 4 make 13 and do not.
                    near += qAbs(c.red() - expected.red()) + qAbs(c.green() - expected.green()) +
                                qAbs(c.blue() - expected.blue()) <= 12;
                }
            EXPECT_GE(near, 10);
        }
        // Without this the test would pass when every label was skipped.
        EXPECT_GE(checked, 1);
    }
}

TEST_F(StartupTest, RootFollowsThemeAndLanguageSettings)
{
    preferences().setString(SettingsService::kThemeKey, "light");
    preferences().setString(SettingsService::kLanguageKey, "ar");
    test::runTask(SettingsService::instance().loadSettings());
    shell::RootApp root;
    EXPECT_TRUE(root.isLightAppearance());
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    // QColor ignores the alpha byte of a plain number, so six hex digits give an opaque colour.
    EXPECT_EQ(root.scheme().surface, QColor(0xFFFFFF));
    EXPECT_EQ(root.scheme().primary, QColor(0xA855F7));

    // The root is light at this point, so starting with a dark system makes the switch to system
    // mode visible. The later override shows that the root follows the system live.
    platform::Appearance::instance().overrideForTesting(false);
    test::runTask(SettingsService::instance().setThemeMode(settings::AppThemeMode::system));
    EXPECT_FALSE(root.isLightAppearance());
    platform::Appearance::instance().overrideForTesting(true);
    EXPECT_TRUE(root.isLightAppearance());
    platform::Appearance::instance().overrideForTesting(std::nullopt);

    test::runTask(SettingsService::instance().setLanguage("zh_TW"));
    EXPECT_EQ(root.effectiveLocale().territory(), QLocale::Taiwan);
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    test::runTask(SettingsService::instance().setLanguage("auto"));
    EXPECT_FALSE(root.explicitLocale().has_value());
}

TEST_F(StartupTest, TheBrandComesFromTheCachedConfigurationAtOnceAndFromEachNewOne)
{
    const auto configWith = [](const QString &primary) {
        panel::AirportConfig config;
        config.airportId = QString::fromLatin1(panel::AirportService::kDefaultAirportId);
        config.inviteDomain = QStringLiteral("https://panel.example");
        auto branding = std::make_shared<panel::AirportBranding>();
        branding->primaryColor = primary;
        config.branding = branding;
        return config;
    };
    // Fills the cache that the restarted services read; dropping the instances below leaves the
    // stored configuration as the only source of the colour.
    panel::airportService().saveConfigToCache(configWith(QStringLiteral("#2F80ED")));
    // A new start: the configuration itself is loaded only later.
    panel::AirportService::resetInstance();
    panel::PanelDataCache::resetInstance();
    ui::ThemeProvider::instance().resetForTesting();
    {
        // The inner block destroys the root before the services it uses are reset.
        shell::RootApp root;
        // Proves that the first colour came from the cache and not from a loaded configuration.
        EXPECT_FALSE(panel::airportService().ready());
        EXPECT_EQ(root.scheme().primary, QColor(0x2F, 0x80, 0xED));

        // A new configuration recolours at once, without waiting for a setting to change.
        panel::airportService().setAirportConfig(configWith(QStringLiteral("#E11D48")));
        EXPECT_EQ(root.scheme().primary, QColor(0xE1, 0x1D, 0x48));
    }
    // Keeps this brand out of the tests that follow.
    panel::AirportService::resetInstance();
    panel::PanelDataCache::resetInstance();
    ui::ThemeProvider::instance().resetForTesting();
}

TEST_F(StartupTest, DeferredHttpSetUpIsLimitedToTwoSeconds)
{
    // Time moves only through advance(), so the limit is tested without real waiting.
    platform::ManualClock clock;
    platform::Clock::setInstance(&clock);
    shell::Startup startup(nullptr, nullptr);
    bool initFinished = false;
    startup.setInitHttpOverrides([&clock, &initFinished]() -> QCoro::Task<> {
        co_await clock.sleep(5s);
        initFinished = true;
    });
    test::LogCapture log;
    bool deferredDone = false;
    // Kept in a named variable because a coroutine lambda reads its captures from the closure,
    // which must outlive the suspended task.
    auto body = [&]() -> QCoro::Task<> {
        co_await startup.runDeferredStartup();
        deferredDone = true;
    };
    auto task = body();
    // At most 200 steps of 20 ms, 4 s in all: past the 2 s limit but short of the 5 s sleep, so
    // only the limit can end the wait.
    for (int i = 0; i < 200 && !deferredDone; ++i)
        clock.advance(20ms);
    EXPECT_TRUE(deferredDone);
    EXPECT_FALSE(initFinished);
    EXPECT_TRUE(log.contains("[Main] HTTP overrides init error: TimeoutException"));
    // The limit ends the wait, not the work: the set-up still runs to its end once its sleep is
    // over, while the variables it refers to are alive.
    clock.advance(5s);
    EXPECT_TRUE(initFinished);
    // The clock is a local variable, so it must be unregistered before it goes out of scope.
    platform::Clock::setInstance(nullptr);
}
