/*
 * Seeds the preference store, loads the shared settings object from it, and compares what the
 * getters, the store, the change signal and the log then show. Most tests call load() before
 * creating the signal spy, so that only the setters' signals are counted. Where a value has to
 * survive, readAllSettings() reads it back from the store, which tells a stored value from one
 * merely held in memory. Missing, unknown or wrongly typed entries fall back to defaults or to an
 * empty optional.
 */
#include "platform/preferences_store.h"
#include "settings/settings_service.h"
#include "support/test_env.h"

#include <QSignalSpy>

using namespace solvane;
using settings::AppThemeMode;
using settings::SettingsService;

namespace {

class SettingsServiceTest : public test::IsolatedEnvironment {
protected:
    SettingsService &settings() { return SettingsService::instance(); }
    // Runs the asynchronous load to its end, so the getters can be read on the next line.
    void load() { test::runTask(settings().loadSettings()); }
};

} // namespace

TEST_F(SettingsServiceTest, EmptyStoreGivesDefaults)
{
    load();
    EXPECT_EQ(settings().themeMode(), AppThemeMode::dark);
    EXPECT_EQ(settings().routeMode(), "rule");
    EXPECT_EQ(settings().tunnelModeOrDefault(), engine::TunnelMode::systemProxy);
    // Language and notifications stay empty when nothing is stored, so callers can tell "not
    // chosen" from a choice. Crash reports differ: crashReportsAllowed() turns the missing value
    // into true.
    EXPECT_FALSE(settings().language().has_value());
    EXPECT_TRUE(settings().crashReportsAllowed());
    EXPECT_FALSE(settings().notificationsEnabled().has_value());
    EXPECT_TRUE(settings().favoriteNodes().isEmpty());
    EXPECT_TRUE(settings().sessionHistory().empty());
}

TEST_F(SettingsServiceTest, StoredTextsAreReadAsDocumented)
{
    struct Case {
        const char *theme;
        AppThemeMode expectedTheme;
        const char *tunnel;
        engine::TunnelMode expectedTunnel;
    };
    // Matching is case-sensitive: "Light" and "TUN" count as unknown and give the defaults, dark
    // and the system proxy.
    const Case cases[] = {
        {"Light", AppThemeMode::dark, "", engine::TunnelMode::systemProxy},
        {"light", AppThemeMode::light, "tun", engine::TunnelMode::tun},
        {"system", AppThemeMode::system, "system_proxy", engine::TunnelMode::systemProxy},
        {"purple", AppThemeMode::dark, "TUN", engine::TunnelMode::systemProxy},
    };
    // The rows share one settings object, so each load has to replace the previous row's result.
    // "purple" follows "system" and must still end on dark, not keep the earlier mode.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.theme);
        preferences().setString(SettingsService::kThemeKey, c.theme);
        preferences().setString(SettingsService::kTunnelModeKey, c.tunnel);
        load();
        EXPECT_EQ(settings().themeMode(), c.expectedTheme);
        EXPECT_EQ(settings().tunnelModeOrDefault(), c.expectedTunnel);
    }
}

TEST_F(SettingsServiceTest, ValuesOfTheWrongTypeReadAsAbsent)
{
    // The text "false" is not converted to a boolean. The setting stays empty, just as if the key
    // had never been written.
    preferences().setString(SettingsService::kCrashReportKey, "false");
    preferences().setInt(SettingsService::kThemeKey, 1);
    preferences().setBool(SettingsService::kFavoriteNodesKey, true);
    load();
    EXPECT_FALSE(settings().crashReportsEnabled().has_value());
    EXPECT_EQ(settings().themeMode(), AppThemeMode::dark);
    EXPECT_TRUE(settings().favoriteNodes().isEmpty());
}

TEST_F(SettingsServiceTest, SettersWriteOnlyWhenChangedExceptNotificationsAndLanguage)
{
    load();
    // The count is cumulative through the whole test, so each expected number below is the
    // previous one plus the signals of the calls in between.
    QSignalSpy changed(&settings(), &SettingsService::changed);
    test::LogCapture log;

    // Dark is already in force as the default, so setting it does nothing: no key, no signal and
    // no log line. A default is therefore not written to the store by choosing it.
    test::runTask(settings().setThemeMode(AppThemeMode::dark));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(preferences().contains(SettingsService::kThemeKey));
    EXPECT_TRUE(log.lines().isEmpty());

    test::runTask(settings().setThemeMode(AppThemeMode::light));
    EXPECT_EQ(preferences().getString(SettingsService::kThemeKey), QString("light"));
    EXPECT_TRUE(log.contains("[SettingsService] Theme set to: AppThemeMode.light"));
    EXPECT_EQ(changed.count(), 1);

    // The same holds for the default tunnel mode: its key stays absent, and only the switch to tun
    // raises the count from 1 to 2.
    test::runTask(settings().setTunnelMode(engine::TunnelMode::systemProxy));
    EXPECT_FALSE(preferences().contains(SettingsService::kTunnelModeKey));
    test::runTask(settings().setTunnelMode(engine::TunnelMode::tun));
    EXPECT_EQ(preferences().getString(SettingsService::kTunnelModeKey), QString("tun"));
    EXPECT_EQ(changed.count(), 2);

    test::runTask(settings().setRouteMode("rule"));
    EXPECT_EQ(changed.count(), 2);
    test::runTask(settings().setRouteMode("global"));
    EXPECT_TRUE(settings().isGlobalRouteMode());
    EXPECT_EQ(changed.count(), 3);

    // The second call repeats the value and still notifies and logs, which takes the count from 3
    // to 5.
    for (int i = 0; i < 2; ++i)
        test::runTask(settings().setNotificationsEnabled(true));
    EXPECT_EQ(changed.count(), 5);
    EXPECT_EQ(log.lines().count("[SettingsService] Notifications set to: true"), 2);

    // Language also skips the comparison with the current value, so two equal calls take the count
    // from 5 to 7.
    test::runTask(settings().setLanguage("ja"));
    test::runTask(settings().setLanguage("ja"));
    EXPECT_EQ(changed.count(), 7);
    EXPECT_EQ(preferences().getString(SettingsService::kLanguageKey), QString("ja"));

    // "auto" is not stored as a value: the key is removed, and reading the settings again gives an
    // empty language.
    test::runTask(settings().setLanguage("auto"));
    EXPECT_FALSE(preferences().contains(SettingsService::kLanguageKey));
    EXPECT_TRUE(log.contains("[SettingsService] Language set to: auto (follow system)"));
    settings().readAllSettings();
    EXPECT_FALSE(settings().language().has_value());
}

TEST_F(SettingsServiceTest, FailedWriteKeepsNewValueWithoutNotifying)
{
    load();
    auto failing = std::make_unique<platform::MemoryPreferencesStore>();
    failing->setFailWrites(true);
    platform::PreferencesStore::setInstance(std::move(failing));
    // This second load reads the replacement store, which is empty, so the theme is back at its
    // default and the setter below has a real change to write.
    load();
    QSignalSpy changed(&settings(), &SettingsService::changed);
    // The new value is in place although the write failed, and the error reaches the caller. The
    // signal depends on a successful write, so listeners hear nothing.
    EXPECT_THROW(test::runTask(settings().setThemeMode(AppThemeMode::system)), platform::PreferencesError);
    EXPECT_EQ(settings().themeMode(), AppThemeMode::system);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(SettingsServiceTest, FavouritesKeepTheOrderTheyWereMarkedIn)
{
    // A list stored by an earlier version: duplicates collapse onto their first place.
    preferences().setStringList(SettingsService::kFavoriteNodesKey, {"Tokyo 02", "Austin", "Tokyo 02"});
    load();
    EXPECT_EQ(settings().favoriteNodes(), QStringList({"Tokyo 02", "Austin"}));

    QSignalSpy changed(&settings(), &SettingsService::changed);
    // From Tokyo 02, Austin the first two names are appended, Austin is removed, Zagreb is
    // appended, and Austin returns at the end. A name marked again does not regain its old place.
    // Five toggles give five signals.
    for (const char *name : {"Berlin", "Osaka", "Austin", "Zagreb", "Austin"})
        test::runTask(settings().toggleFavoriteNode(name));
    const QStringList expected{"Tokyo 02", "Berlin", "Osaka", "Zagreb", "Austin"};
    EXPECT_EQ(settings().favoriteNodes(), expected);
    EXPECT_EQ(preferences().getStringList(SettingsService::kFavoriteNodesKey), expected);
    EXPECT_EQ(changed.count(), 5);

    // Twice toggled: back to the list without the name.
    test::runTask(settings().toggleFavoriteNode("Lima"));
    test::runTask(settings().toggleFavoriteNode("Lima"));
    EXPECT_EQ(preferences().getStringList(SettingsService::kFavoriteNodesKey), expected);
    // Reading again replaces the list in memory, so the check below covers the order as stored.
    settings().readAllSettings();
    EXPECT_EQ(settings().favoriteNodes(), expected);
    EXPECT_TRUE(settings().isFavoriteNode("Osaka"));
    EXPECT_FALSE(settings().isFavoriteNode("Lima"));
}

TEST_F(SettingsServiceTest, LastUsedNodeIsStoredWithoutNotifying)
{
    load();
    QSignalSpy changed(&settings(), &SettingsService::changed);
    test::runTask(settings().setLastUsedNode("Tokyo 01"));
    EXPECT_EQ(settings().lastUsedNode(), QString("Tokyo 01"));
    EXPECT_EQ(preferences().getString(SettingsService::kLastUsedNodeKey), QString("Tokyo 01"));
    // The value is already in memory and in the store at this point, so a silent signal here does
    // not mean that nothing was written.
    EXPECT_EQ(changed.count(), 0);
    settings().readAllSettings();
    EXPECT_EQ(settings().lastUsedNode(), QString("Tokyo 01"));
}
