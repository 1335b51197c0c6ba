// The settings page as both shells embed it, and the signed-in shell's
// handlers behind it.

#include "shell_test_env.h"

#include "platform/url_launcher.h"
#include "shell/connection_mode_texts.h"
#include "shell/settings_page.h"
#include "shell/settings_widgets.h"
#include "shell/shell_navigator.h"
#include "shell/shell_session.h"
#include "shell/shell_sidebar.h"
#include "ui/fade_slide_in.h"
#include "ui/pressable_area.h"
#include "ui/theme_access.h"
#include "ui/toast.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace solvane::test {
namespace {

using shell::SettingsPage;
using shell::SettingsPageInputs;

// Checks the settings page in two settings: built directly from inputs whose callbacks record into
// lists, and opened inside a signed-in shell whose own handlers store the choices. Taps go through
// activate() or toggle(), so they run from the widget through the page to a callback or the
// settings service. A chip's selection can be read as soon as the tap returns, while stored values
// may arrive later and are then waited for. Settings, branding, clock and locale are shared
// instances, so a test changes them before it builds the page that reads them.
QStringList entryNames(const SettingsPage &page)
{
    QStringList names;
    for (const SettingsPage::Entry &entry : page.entries())
        names << entry.name;
    return names;
}

// Returns a list rather than one label, so that a comparison also catches no chip or two chips
// being selected.
QStringList selected(const QList<shell::ChoiceChip *> &chips)
{
    QStringList labels;
    for (const shell::ChoiceChip *chip : chips)
        if (chip->isSelected())
            labels << chip->label();
    return labels;
}

// Keeps what the page reports: the four change callbacks each append to a list of their own.
// Comparing a whole list therefore also catches a report that came twice or should not have come.
class SettingsPageTest : public ShellEnvironment {
protected:
    // The callbacks capture the fixture, so a page built from these inputs must not outlive the
    // test. Language, theme, tunnel mode and the free mode flags are left at their defaults for a
    // test to set.
    SettingsPageInputs rootInputs()
    {
        SettingsPageInputs inputs;
        inputs.onLanguageChanged = [this](QString code) { languages << code; };
        inputs.onThemeChanged = [this](QString name) { themes << name; };
        inputs.onTunnelModeChanged = [this](engine::TunnelMode mode) { modes << mode; };
        inputs.onNotificationsChanged = [this](bool on) { notifications << on; };
        // Does nothing, but has to be set: a null callback makes the page leave out the change
        // password card.
        inputs.onChangePassword = [] {};
        inputs.onDeleteAccount = [] {};
        return inputs;
    }

    QStringList languages;
    QStringList themes;
    QList<engine::TunnelMode> modes;
    QList<bool> notifications;
};

TEST_F(SettingsPageTest, TheItemsFollowTheShellThatEmbedsIt)
{
    // These four lead the list in each case; the inputs decide only what follows them.
    const QStringList common{"settingsTitle", "languageCard", "themeCard", "connectionModeCard"};
    struct Case {
        const char *label;
        bool freeMode;
        bool hideNotifications;
        bool changePassword;
        QStringList rest;
    };
    const Case cases[] = {
        {"signed in", false, false, true,
         {"notificationsTitle", "notificationsCard", "accountTitle", "changePasswordCard", "deleteAccountButton"}},
        {"no change_pwd", false, false, false,
         {"notificationsTitle", "notificationsCard", "accountTitle", "deleteAccountButton"}},
        // The account heading stands alone in the free mode.
        {"free mode", true, true, true, {"accountTitle"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        SettingsPageInputs inputs = rootInputs();
        inputs.freeMode = c.freeMode;
        inputs.hideNotifications = c.hideNotifications;
        // A missing callback is how an embedding shell says that the password cannot be changed.
        // In the free mode case the callback stays set and the card is left out all the same.
        if (!c.changePassword)
            inputs.onChangePassword = nullptr;
        SettingsPage page(inputs);
        EXPECT_EQ(entryNames(page), common + c.rest);
    }
}

TEST_F(SettingsPageTest, OnlyAPrivacyAddressGivesOneLinkCardEnteringAt375ms)
{
    platform::ManualClock clock;
    // Installed before the page exists, because the entrance delays run on this clock. The pages
    // are declared after it and so are destroyed before it.
    platform::Clock::setInstance(&clock);
    // Help is a null string and terms is no value at all; both count as no link. The tags in the
    // privacy address would make a difference between plain and rich text visible.
    setBrandingLinks(QString(), std::nullopt, QStringLiteral("https://privacy.example.com/p?x=<b>1</b>"));
    SettingsPage page(rootInputs());
    ASSERT_NE(page.entry("linksTitle"), nullptr);
    EXPECT_EQ(page.entry("helpCard"), nullptr);
    EXPECT_EQ(page.entry("termsCard"), nullptr);
    const SettingsPage::Entry *privacy = page.entry("privacyCard");
    ASSERT_NE(privacy, nullptr);
    // The delay follows from the cards shown, not from a fixed place for each link. Alone, the
    // privacy card enters at 375 ms; as the third card below it enters at 375 + 2 * 50 = 475 ms.
    EXPECT_EQ(privacy->delay, 375ms);
    // The address is shown as it stands, never as markup.
    auto *subtitle = privacy->item->findChild<QLabel *>("subtitle");
    ASSERT_NE(subtitle, nullptr);
    EXPECT_EQ(subtitle->textFormat(), Qt::PlainText);
    EXPECT_EQ(subtitle->text(), "https://privacy.example.com/p?x=<b>1</b>");

    clock.advance(374ms);
    EXPECT_FALSE(privacy->item->hasStarted());
    clock.advance(1ms);
    EXPECT_TRUE(privacy->item->hasStarted());

    // All three links: the cards follow each other by 50 ms.
    setBrandingLinks(QStringLiteral("https://help.example.com"), QStringLiteral("https://terms.example.com"),
                     QStringLiteral("https://privacy.example.com"));
    SettingsPage full(rootInputs());
    EXPECT_EQ(full.entry("helpCard")->delay, 375ms);
    EXPECT_EQ(full.entry("termsCard")->delay, 425ms);
    EXPECT_EQ(full.entry("privacyCard")->delay, 475ms);
}

TEST_F(SettingsPageTest, LinkCardsOpenOnlyWebAddresses)
{
    platform::RecordingUrlLauncher launcher;
    platform::UrlLauncher::setInstance(&launcher);
    setBrandingLinks(QStringLiteral("file:///etc/passwd"), QStringLiteral("myapp://launch"),
                     QStringLiteral("https://privacy.example.com/"));
    SettingsPage page(rootInputs());
    // Cards exist for all three addresses, whatever their scheme; the choice is made at the tap,
    // where the file and custom schemes are dropped and only the https address reaches the
    // launcher.
    for (const char *name : {"helpCard", "termsCard", "privacyCard"})
        page.entry(name)->item->findChild<ui::PressableArea *>()->activate();
    // The launcher lives on this test's stack, so the shared pointer to it has to be cleared
    // before the test returns. No assertion above can leave early and skip this.
    platform::UrlLauncher::setInstance(nullptr);
    EXPECT_EQ(launcher.opened(), QList<QUrl>{QUrl(QStringLiteral("https://privacy.example.com/"))});
}

TEST_F(SettingsPageTest, ChipsShowTheChoicesAndReportTaps)
{
    SettingsPageInputs inputs = rootInputs();
    inputs.language = QStringLiteral("ru");
    inputs.theme = QStringLiteral("light");
    SettingsPage page(inputs);
    // A stored language outside the offered six selects no chip.
    EXPECT_TRUE(selected(page.languageChips()).isEmpty());
    EXPECT_EQ(selected(page.themeChips()), QStringList{"Light Mode"});
    EXPECT_EQ(page.languageChips()[1]->accessibleName(), "Language: English");

    // The callback gets the language code, while the chip carries the language's name in its own
    // script. The page moves the selection itself, without waiting for new inputs.
    page.languageChips()[3]->activate();
    EXPECT_EQ(languages, QStringList{"zh_TW"});
    EXPECT_EQ(selected(page.languageChips()), QStringList{"繁體中文"});

    // The selected theme is stored and reported again.
    page.themeChips()[1]->activate();
    EXPECT_EQ(themes, QStringList{"light"});
    // The page writes the theme to the settings itself, since the callback here only records it.
    // The write finishes later, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return settings().themeMode() == settings::AppThemeMode::light; }));

    // TUN has no tap; System Proxy reports even when it is already chosen.
    page.tunChip()->activate();
    page.systemProxyChip()->activate();
    EXPECT_EQ(modes, QList<engine::TunnelMode>{engine::TunnelMode::systemProxy});
    EXPECT_TRUE(page.systemProxyChip()->isSelected());

    page.notificationsSwitch()->toggle();
    // The first toggle reports false, so without a stored choice the switch starts out on.
    EXPECT_EQ(notifications, QList<bool>{false});
    // The switch says what it does, in the page's muted ink.
    auto *subtitle = page.findChild<QLabel *>(QStringLiteral("notificationsSubtitle"));
    ASSERT_NE(subtitle, nullptr);
    EXPECT_EQ(subtitle->text(), "Notify me of new announcements");
    EXPECT_EQ(subtitle->palette().color(QPalette::WindowText), ui::appPalette().textSecondaryColor());
}

TEST_F(SettingsPageTest, AStoredTunSelectsTheTunChip)
{
    // Stored before the page is built. The inputs name no mode, so the page takes its selection
    // from the settings.
    runTask(settings().setTunnelMode(engine::TunnelMode::tun));
    SettingsPageInputs inputs = rootInputs();
    SettingsPage page(inputs);
    EXPECT_TRUE(page.tunChip()->isSelected());
    EXPECT_FALSE(page.systemProxyChip()->isSelected());
    // The TUN chip is disabled and carries a graphics effect, but still shows as selected when TUN
    // is the stored mode.
    EXPECT_NE(page.tunChip()->graphicsEffect(), nullptr);
    EXPECT_FALSE(page.tunChip()->isEnabled());

    // A rebuild with the same inputs keeps the page's own choice; a new one replaces it.
    page.systemProxyChip()->activate();
    // The mode was unset in the inputs before, so this is no change. A page that took its inputs
    // over on every rebuild would lose the tap made just above.
    inputs.tunnelMode = std::nullopt;
    page.setInputs(inputs);
    EXPECT_TRUE(page.systemProxyChip()->isSelected());
    inputs.language = QStringLiteral("ja");
    page.setInputs(inputs);
    EXPECT_EQ(selected(page.languageChips()), QStringList{"日本語"});
}

TEST_F(SettingsPageTest, ChineseInterfacesGetTheChineseModeTexts)
{
    // Among these locales the mode texts only tell Chinese from the rest: Taiwan gets the
    // simplified title too, and Japanese gets the English one.
    const struct {
        QLocale locale;
        const char *title;
    } cases[] = {
        {QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan), "连接模式"},
        {QLocale(QLocale::Chinese, QLocale::China), "连接模式"},
        {QLocale(QLocale::Japanese), "Connection Mode"},
    };
    for (const auto &c : cases) {
        l10n::setAppLocale(c.locale);
        SCOPED_TRACE(l10n::appLocale().name().toStdString());
        EXPECT_EQ(shell::ConnectionModeTexts::forCurrentUi().title, c.title);
        // Built anew in each round, after the locale is set, so that its texts are chosen for that
        // locale.
        SettingsPage page(rootInputs());
        EXPECT_EQ(page.systemProxyChip()->accessibleName(),
                  QString::fromUtf8(c.title) + ": " + shell::ConnectionModeTexts::forCurrentUi().systemProxy);
    }
}

// Opens the settings page inside a whole shell, so the callbacks are the shell's own and a tap
// ends in the settings service and its preferences. The assertion on the page in SetUp keeps a
// test body from running with a null page.
class ShellSettingsTest : public ShellEnvironment {
protected:
    void SetUp() override
    {
        ShellEnvironment::SetUp();
        root = makeShell();
        awaitStartupLoads();
        root->session().navigator().openSettings();
        ASSERT_NE(root->settingsPage(), nullptr);
    }
    void TearDown() override
    {
        // Destroys the shell and its settings page before the base TearDown resets the services
        // they use.
        root.reset();
        ShellEnvironment::TearDown();
    }

    std::unique_ptr<shell::RootShellNew> root;
};

TEST_F(ShellSettingsTest, AutoRemovesTheStoredLanguageAndSaysSo)
{
    QStringList toasts;
    root->show();
    QObject::connect(&ui::ToastMessenger::of(root.get()), &ui::ToastMessenger::toastShown,
                     [&](const QString &text) { toasts << text; });
    // A language has to be stored first; otherwise the checks for its removal would hold without
    // any tap.
    runTask(settings().setLanguage(QStringLiteral("ja")));
    ASSERT_TRUE(preferences().value(settings::SettingsService::kLanguageKey).has_value());

    // Chip 0 is the automatic choice. Only the toast is waited for, so the stored language must be
    // gone by the time the toast is seen.
    root->settingsPage()->languageChips()[0]->activate();
    ASSERT_TRUE(waitUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toasts, QStringList{"Language set to: auto"});
    // Auto is kept as the absence of a value: the key is removed, not written with the word auto.
    EXPECT_FALSE(preferences().value(settings::SettingsService::kLanguageKey).has_value());
    EXPECT_FALSE(settings().language().has_value());
}

TEST_F(ShellSettingsTest, TheSidebarsThemeToggleMovesThePagesChip)
{
    // Changed through the service rather than by a tap, to show that the open page and the sidebar
    // both follow the stored theme.
    runTask(settings().setThemeMode(settings::AppThemeMode::dark));
    EXPECT_EQ(selected(root->settingsPage()->themeChips()), QStringList{"Dark Mode"});
    EXPECT_EQ(root->sidebar()->themeChipText(), "Dark Mode");

    root->sidebar()->themeCard()->activate();
    ASSERT_TRUE(waitUntil([&] { return settings().themeMode() == settings::AppThemeMode::light; }));
    EXPECT_EQ(selected(root->settingsPage()->themeChips()), QStringList{"Light Mode"});
    EXPECT_EQ(root->sidebar()->themeChipText(), "Light Mode");
    EXPECT_EQ(root->sidebar()->themeCard()->accessibleName(), "Theme: Light Mode");
}

TEST_F(ShellSettingsTest, NotificationsAndAnUnchangedModeAreStoredAsTheyCome)
{
    root->settingsPage()->notificationsSwitch()->toggle();
    ASSERT_TRUE(waitUntil([&] { return settings().notificationsEnabled() == false; }));
    // System Proxy over an unset mode changes nothing.
    root->settingsPage()->systemProxyChip()->activate();
    // The page reports a tap on the chosen mode too; it is the shell's handler that drops it. An
    // unset mode already counts as System Proxy, so the key stays absent.
    EXPECT_FALSE(preferences().value(settings::SettingsService::kTunnelModeKey).has_value());
}

} // namespace
} // namespace solvane::test
