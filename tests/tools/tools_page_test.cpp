// The tools page as a user meets it: placeholders and copying, the speed
// modes during a run, two tools at once, a fresh page after leaving, and
// renders of the page with results in light and dark.
#include "l10n/app_locale.h"
#include "support/ui_test_support.h"
#include "tools/network_tools_page.h"
#include "tools/tool_card.h"
#include "tools_test_env.h"
#include "ui/animated_background.h"
#include "ui/gradient_button.h"
#include "ui/pressable_area.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTcpServer>

#include <iostream>

namespace solvane::tools {
namespace {

using namespace std::chrono_literals;

// The page is held by the fixture so that a test can replace or destroy it midway. Locale, theme
// and style sheet are process-wide, so they are reset around each test.
class ToolsPageTest : public test::ToolsTest {
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        test::runTask(settings::SettingsService::instance().loadSettings());
        ui::CurrentTheme::instance().reset();
    }
    void TearDown() override
    {
        // The page goes first, while the clock and the application style it was built with are
        // still in place.
        page.reset();
        // The render test applies a theme to the whole application, and without this its style
        // would carry over into later tests.
        qApp->setStyleSheet(QString());
        ui::CurrentTheme::instance().reset();
        ToolsTest::TearDown();
    }

    // A second call replaces the page and destroys the old one, so references from an earlier call
    // must not be used afterwards.
    NetworkToolsPage &openPage()
    {
        page = std::make_unique<NetworkToolsPage>(dependencies(), nullptr);
        page->resize(900, 700);
        page->show();
        return *page;
    }

    std::unique_ptr<NetworkToolsPage> page;
};

TEST_F(ToolsPageTest, AFreshPageShowsPlaceholdersThatCanBeCopied)
{
    NetworkToolsPage &tools = openPage();
    for (const Tool tool : kAllTools) {
        EXPECT_EQ(tools.card(tool)->resultText(), QStringLiteral("Tap \"%1\" to show results").arg(toolRunLabel(tool)));
        EXPECT_TRUE(tools.card(tool)->copyButton()->isInteractive());
        EXPECT_TRUE(tools.card(tool)->runButton()->isEnabled());
        EXPECT_FALSE(tools.card(tool)->showsSpinner());
    }
    // The placeholder counts as text to copy, so the clipboard receives exactly what the card
    // shows.
    tools.card(Tool::diagnosis)->copyButton()->activate();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Tap \"Start Diagnosis\" to show results"));

    // A blank result leaves nothing to copy.
    tools.state().setTcpingHostInput(QStringLiteral(" \t "));
    // A blank host is refused before anything is started, so the message is there as soon as the
    // tap returns and no waiting is needed.
    tools.card(Tool::tcping)->runButton()->activate();
    EXPECT_EQ(tools.card(Tool::tcping)->resultText(), QStringLiteral("Please enter a valid host and port"));
    tools.copyToolResult(QStringLiteral(" \n "));
    // The clipboard still holds the earlier text, which shows that a blank result neither copies
    // nor clears anything.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Tap \"Start Diagnosis\" to show results"));
}

TEST_F(ToolsPageTest, ANewLanguageRetitlesTheCardsAndPlaceholdersButKeepsResultsAndInputs)
{
    NetworkToolsPage &tools = openPage();
    // The value differs from the field's default, example.com, so a field that was reset by the
    // language change would be noticed.
    tools.domainField()->setText(QStringLiteral("solvane.example"));
    tools.state().setTcpingHostInput(QStringLiteral(" \t "));
    tools.card(Tool::tcping)->runButton()->activate();
    // Taken while the page is English. The finished result must survive as it is and not be
    // translated again.
    const QString tcpingMessage = tools.card(Tool::tcping)->resultText();

    l10n::setAppLocale(QLocale(QLocale::Chinese, QLocale::China));
    const l10n::AppLocalizations &zh = l10n::appL10n();
    EXPECT_EQ(tools.card(Tool::ping)->resultText(), zh.tapToShowResults(toolRunLabel(Tool::ping)));
    // The check above would also hold if both sides had stayed English. This one proves that the
    // text really changed.
    EXPECT_NE(tools.card(Tool::ping)->resultText(), QStringLiteral("Tap \"Start Ping\" to show results"));
    EXPECT_EQ(tools.card(Tool::tcping)->resultText(), tcpingMessage);
    EXPECT_EQ(tools.domainField()->text(), QStringLiteral("solvane.example"));
    EXPECT_EQ(tools.domainField()->placeholderText(), zh.enterDomainHint());
    // The locale belongs to the whole process, so English is put back for whatever runs next.
    l10n::setAppLocale(QLocale(QLocale::English));
}

TEST_F(ToolsPageTest, ABlankResultDisablesCopying)
{
    // A card on its own is enough here, since it decides from the text it is given whether copying
    // is possible.
    ToolCard card(QStringLiteral("Ping"), QStringLiteral("Start Ping"), nullptr);
    card.showState(QStringLiteral("  \n "), false);
    EXPECT_FALSE(card.copyButton()->isInteractive());
    // Copying must come back with the next real text, so the disabled state is not permanent.
    card.showState(QStringLiteral("ok"), false);
    EXPECT_TRUE(card.copyButton()->isInteractive());
}

TEST_F(ToolsPageTest, SpeedModesTakeNoTapsWhileASpeedTestRuns)
{
    NetworkToolsPage &tools = openPage();
    EXPECT_EQ(tools.state().speedMode(), SpeedTestMode::standard);
    // Shows that the buttons work while idle. Otherwise the ignored tap further down would prove
    // nothing.
    tools.speedModeButton(SpeedTestMode::quick)->activate();
    EXPECT_EQ(tools.state().speedMode(), SpeedTestMode::quick);

    // Sources that never answer keep the test running until the clock moves.
    ToolDependencies silent = dependencies();
    // Connections to this server succeed but get no reply, so each source can end only by its time
    // limit. Plain HTTP is enough because nothing is ever sent back.
    QTcpServer blackHole;
    ASSERT_TRUE(blackHole.listen(QHostAddress::LocalHost, 0));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(blackHole.serverPort());
    silent.targets.speedMeasurementUrl = QUrl(base + QStringLiteral("/__down"));
    silent.targets.speedFileUrls = {QUrl(base + QStringLiteral("/a")), QUrl(base + QStringLiteral("/b"))};
    // This destroys the first page, so the tools reference is dead from here on and the code goes
    // through page instead. The new page starts in standard mode again, whatever was tapped on the
    // old one.
    page = std::make_unique<NetworkToolsPage>(silent, nullptr);
    page->show();
    page->card(Tool::speedTest)->runButton()->activate();
    ASSERT_TRUE(page->state().isRunning(Tool::speedTest));
    EXPECT_TRUE(page->card(Tool::speedTest)->showsSpinner());
    page->speedModeButton(SpeedTestMode::accurate)->activate();
    // Still the new page's starting mode, so the tap on accurate during the run had no effect.
    EXPECT_EQ(page->state().speedMode(), SpeedTestMode::standard);

    // All three sources have to run into their limits one after another, so the clock moves in
    // larger steps here.
    ASSERT_TRUE(advanceUntil([&] { return !page->state().isRunning(Tool::speedTest); }, 100ms));
    EXPECT_TRUE(page->state().result(Tool::speedTest).startsWith(QStringLiteral("Speed test failed: Exception: ")));
    // The same tap that was ignored during the run must work once it has ended.
    page->speedModeButton(SpeedTestMode::accurate)->activate();
    EXPECT_EQ(page->state().speedMode(), SpeedTestMode::accurate);
}

TEST_F(ToolsPageTest, TwoToolsRunAtOnceEachToItsOwnResult)
{
    NetworkToolsPage &tools = openPage();
    // The DNS server stays silent: the lookup waits while TCPing runs and ends.
    tools.domainField()->setText(QStringLiteral("silent.test"));
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    tools.tcpingHostField()->setText(QStringLiteral("127.0.0.1"));
    tools.tcpingPortField()->setText(QString::number(listener.serverPort()));

    // The lookup starts first and is still waiting when TCPing starts, so neither run may block
    // the other or take over its card.
    tools.card(Tool::dnsLookup)->runButton()->activate();
    tools.card(Tool::tcping)->runButton()->activate();
    EXPECT_TRUE(tools.card(Tool::dnsLookup)->showsSpinner());
    EXPECT_TRUE(tools.card(Tool::tcping)->showsSpinner());
    EXPECT_FALSE(tools.card(Tool::dnsLookup)->runButton()->isEnabled());
    // A second start of a running tool is ignored.
    test::runTask(tools.state().runDnsLookup());
    // The first query needs a moment to arrive. Only then does a count of exactly one show that
    // the second start sent nothing.
    EXPECT_TRUE(test::waitUntil([&] { return !dns.queries().isEmpty(); }));
    EXPECT_EQ(dns.queries().size(), 1);

    // This uses waitUntil() and not advanceUntil(): moving the clock could bring the lookup to its
    // time limit before TCPing has finished.
    ASSERT_TRUE(test::waitUntil([&] { return !tools.state().isRunning(Tool::tcping); }));
    EXPECT_TRUE(tools.state().isRunning(Tool::dnsLookup));
    EXPECT_TRUE(tools.card(Tool::tcping)->resultText().contains(QStringLiteral("Success: 3/3")));
    EXPECT_FALSE(tools.card(Tool::tcping)->showsSpinner());
    // Now the clock moves, and the unanswered lookup ends at its limit with a failure.
    ASSERT_TRUE(advanceUntil([&] { return !tools.state().isRunning(Tool::dnsLookup); }));
    EXPECT_TRUE(tools.card(Tool::dnsLookup)->resultText().startsWith(QStringLiteral("DNS lookup failed: ")));
}

TEST_F(ToolsPageTest, LeavingThePageForgetsEverything)
{
    NetworkToolsPage &first = openPage();
    first.domainField()->setText(QStringLiteral("changed.test"));
    // A host with a leading dash is refused at once, which leaves an error message in the ping
    // card without starting a process.
    first.pingHostField()->setText(QStringLiteral("-f"));
    first.card(Tool::ping)->runButton()->activate();
    first.speedModeButton(SpeedTestMode::accurate)->activate();
    // A run still going when the page closes ends without it.
    first.card(Tool::dnsLookup)->runButton()->activate();
    // Destroys the page while its lookup is waiting for an answer. The first reference is invalid
    // from here on.
    page.reset();
    // The query still reaches the DNS server after the page is gone, so the run does not depend on
    // the page being alive.
    EXPECT_TRUE(advanceUntil([&] { return dns.queries().size() == 1; }));
    // Moves past the lookup's time limit, so the orphaned run can end instead of waiting on.
    clock.advance(ToolTargets::kDnsLookupLimit);

    // Every value changed on the first page is compared with its default here: inputs, speed mode
    // and the ping result.
    NetworkToolsPage &second = openPage();
    EXPECT_EQ(second.domainField()->text(), QStringLiteral("example.com"));
    EXPECT_EQ(second.pingHostField()->text(), QStringLiteral("1.1.1.1"));
    EXPECT_EQ(second.tcpingHostField()->text(), QStringLiteral("1.1.1.1"));
    EXPECT_EQ(second.tcpingPortField()->text(), QStringLiteral("443"));
    EXPECT_EQ(second.state().speedMode(), SpeedTestMode::standard);
    EXPECT_EQ(second.card(Tool::ping)->resultText(), QStringLiteral("Tap \"Start Ping\" to show results"));
}

TEST_F(ToolsPageTest, RendersWithResultsInLightAndDark)
{
    dns.answerNames({{QStringLiteral("example.com"), {QStringLiteral("93.184.216.34"), QStringLiteral("93.184.215.14")}}});
    // The pages share this probe through their dependencies, so setting it once serves both rounds
    // of the loop.
    probe->addresses = {QHostAddress(QStringLiteral("192.168.1.5"))};
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    QTcpServer blackHole;
    ASSERT_TRUE(blackHole.listen(QHostAddress::LocalHost, 0));
    // Only the measurement source is silent. It is enough to keep the speed test running, because
    // the first source has to end before the next one is tried.
    ToolDependencies slowSpeedTest = dependencies();
    slowSpeedTest.targets.speedMeasurementUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/__down").arg(blackHole.serverPort()));
    for (const bool light : {true, false}) {
        test::runTask(settings::SettingsService::instance().setThemeMode(light ? settings::AppThemeMode::light : settings::AppThemeMode::dark));
        // The theme is applied before the page is built, so the widgets are created under the
        // colours they are rendered with.
        ui::applyAppTheme(*qApp, ui::buildAppTheme(ui::ColorScheme::builtIn(light), ui::AppColors::builtIn(light), light));
        auto tools = std::make_unique<NetworkToolsPage>(slowSpeedTest, nullptr);
        // The window takes the page over in the next step, so this plain pointer is how the test
        // still reaches it. It is valid as long as the window lives, which is one round of the
        // loop.
        NetworkToolsPage *view = tools.get();
        ui::AnimatedBackground window(tools.release());
        window.resize(1000, 1900);
        window.show();
        view->tcpingHostField()->setText(QStringLiteral("127.0.0.1"));
        view->tcpingPortField()->setText(QString::number(listener.serverPort()));
        view->card(Tool::dnsLookup)->runButton()->activate();
        view->card(Tool::tcping)->runButton()->activate();
        view->card(Tool::wifiCheck)->runButton()->activate();
        // The screenshot should show finished results, so all three runs must have ended before it
        // is taken.
        ASSERT_TRUE(advanceUntil([&] {
            return !view->state().isRunning(Tool::dnsLookup) && !view->state().isRunning(Tool::tcping)
                && !view->state().isRunning(Tool::wifiCheck);
        }));
        view->card(Tool::speedTest)->runButton()->activate(); // left running: its spinner shows
        // Gives the speed test's start and the pending repaints a chance to reach the screen
        // before the image is grabbed.
        QCoreApplication::processEvents();
        // The theme is part of the file name, so the second round does not overwrite the first
        // image.
        const QString path = test::screenshotPath(QStringLiteral("tools-page-%1.png").arg(light ? "light" : "dark"));
        ASSERT_TRUE(test::grabImage(window).save(path)) << path.toStdString();
        std::cout << "[ screenshot ] " << path.toStdString() << std::endl;
    }
}

} // namespace
} // namespace solvane::tools
