// A new language reaches every page the shell shows or keeps alive, at once:
// the sub page's header, the home page behind it, the settings page itself;
// and a table that shows English for a key never keeps the Chinese text.

#include "shell_test_env.h"

#include "connection/connection_history_page.h"
#include "connection/home_page.h"
#include "connection/node_panel.h"
#include "connection/route_mode_switch.h"
#include "connection/connection_area.h"
#include "l10n/app_locale_notifier.h"
#include "shell/settings_page.h"
#include "shell/shell_content.h"
#include "shell/shell_navigator.h"
#include "shell/shell_session.h"
#include "ui/app_palette.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace solvane::test {
namespace {

class LanguageSwitchTest : public ShellEnvironment {
protected:
    void SetUp() override
    {
        ShellEnvironment::SetUp();
        root = makeShell();
        awaitStartupLoads();
    }
    void TearDown() override
    {
        root.reset();
        l10n::setAppLocale(QLocale(QLocale::English));
        ShellEnvironment::TearDown();
    }

    shell::ShellNavigator &navigator() { return root->session().navigator(); }
    connection::HomePage *home() const { return qobject_cast<connection::HomePage *>(root->content()->tab(0)); }
    // What the root application does with a new language setting.
    static void chooseLanguage(const QLocale &locale) { l10n::setAppLocale(locale); }

    QStringList nodePanelTexts() const
    {
        QStringList texts;
        for (const QLabel *label : home()->nodePanel()->findChildren<QLabel *>())
            texts << label->text();
        return texts;
    }

    std::unique_ptr<shell::RootShellNew> root;
};

TEST_F(LanguageSwitchTest, TheHeaderAndThePagesKeptAliveTakeTheNewLanguage)
{
    navigator().openSettings();
    ASSERT_EQ(root->content()->subPageTitle(), "Account Settings");

    chooseLanguage(QLocale(QLocale::Chinese, QLocale::China));
    const l10n::AppLocalizations &zh = l10n::appL10n();
    EXPECT_EQ(root->content()->subPageTitle(), zh.accountSettings());
    EXPECT_EQ(root->content()->subPageTitle(), QStringLiteral("账户设置"));
    EXPECT_TRUE(nodePanelTexts().contains(zh.availableRoutes()));
    EXPECT_EQ(home()->nodePanel()->searchField()->placeholderText(), zh.searchNodes());
    EXPECT_EQ(home()->connectionArea()->routeSwitch()->globalSegment()->text(), zh.globalMode());
    EXPECT_EQ(home()->connectionArea()->routeSwitch()->ruleSegment()->accessibleName(), zh.ruleMode());
    EXPECT_EQ(home()->connectionArea()->statusLine()->text(), zh.disconnected());
    EXPECT_EQ(home()->nodePanel()->smartConnectButton()->toolTip(), zh.smartConnectLabel());
    // The settings page drew itself again.
    shell::SettingsPage *page = root->settingsPage();
    ASSERT_NE(page, nullptr);
    QStringList settingsTexts;
    for (const QLabel *label : page->findChildren<QLabel *>())
        settingsTexts << label->text();
    EXPECT_TRUE(settingsTexts.contains(zh.language()));
    EXPECT_FALSE(settingsTexts.contains(QStringLiteral("Language")));

    // Japanese shows the English text of a key without a Japanese one, not
    // the Chinese that was on screen.
    chooseLanguage(QLocale(QLocale::Japanese));
    EXPECT_EQ(root->content()->subPageTitle(), "Account Settings");
    EXPECT_TRUE(nodePanelTexts().contains(QStringLiteral("Available Routes")));
    EXPECT_EQ(home()->connectionArea()->routeSwitch()->globalSegment()->text(), "Global Mode");
    EXPECT_EQ(home()->connectionArea()->statusLine()->text(), l10n::appL10n().disconnected());
    EXPECT_NE(l10n::appL10n().disconnected(), zh.disconnected());
}

TEST_F(LanguageSwitchTest, OnlyANewTableIsAnnounced)
{
    QSignalSpy changes(&l10n::AppLocaleNotifier::instance(), &l10n::AppLocaleNotifier::changed);
    chooseLanguage(QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_EQ(changes.count(), 0);
    chooseLanguage(QLocale(QLocale::Chinese, QLocale::Taiwan));
    chooseLanguage(QLocale(QLocale::Chinese, QLocale::China));
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(LanguageSwitchTest, TheHistoryIsNamedOnceByAHeaderInTheThemesInk)
{
    navigator().openConnectionHistory();
    auto *page = qobject_cast<connection::ConnectionHistoryPage *>(root->content()->subPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(root->content()->subPageTitle(), "Connection History");
    int titles = 0;
    QLabel *headerTitle = nullptr;
    for (QLabel *label : root->content()->findChildren<QLabel *>()) {
        if (label->text() == QLatin1String("Connection History") && label->isVisibleTo(root->content())) {
            ++titles;
            if (!page->isAncestorOf(label))
                headerTitle = label;
        }
    }
    EXPECT_EQ(titles, 1);
    ASSERT_NE(headerTitle, nullptr);
    // The test shell is dark: the title is white, not the desktop's black.
    EXPECT_EQ(headerTitle->palette().color(QPalette::WindowText), ui::paletteFor(false).textPrimaryColor());

    chooseLanguage(QLocale(QLocale::Chinese, QLocale::China));
    EXPECT_EQ(root->content()->subPageTitle(), l10n::appL10n().connectionHistory());
}

} // namespace
} // namespace solvane::test
