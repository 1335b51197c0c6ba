// The real program under a private X server with trayer as the desktop's
// tray, signed in against the fake panel: no icon on the login page, then the
// icon sits in the tray, the service's new version is offered, the red button
// unmaps the window, a click on the icon maps it again, and the menu's Quit
// ends the program with status 0.
#include "support/dialog_positions.h"
#include "support/fake_panel.h"
#include "support/fake_system_commands.h"
#include "support/test_env.h"
#include "support/xvfb_display.h"

#include "panel/airport_service.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace std::chrono_literals;

namespace solvane::test {
namespace {

// trayer's panel at the top right of the 1280 x 900 screen.
constexpr int kPanelWidth = 120;
constexpr int kPanelHeight = 32;
const QRect kPanel(1280 - kPanelWidth, 0, kPanelWidth, kPanelHeight);
constexpr QSize kWindowSize(1000, 720);


class SolvaneTrayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *tool : {"Xvfb", "trayer", "xdotool", "xwd", "xwininfo"}) {
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        }
        ASSERT_TRUE(m_panel.start()) << m_panel.error().toStdString();
        ASSERT_TRUE(m_xvfb.start());
        // No session bus: Qt then embeds its icon in the X tray that trayer offers.
        m_env = desktopEnvironment(m_xvfb.display(), m_home.path());
        m_env.insert("SOLVANE_TEST_API_BASE_URL", m_panel.httpsUrl(0));
        m_env.insert("SOLVANE_TEST_FALLBACK_ORIGINS", "");
        m_env.insert("SOLVANE_TEST_CA_FILE", m_panel.caFile());
        m_screenshots = QStringLiteral(SOLVANE_BINARY_DIR) + "/screenshots";
        QDir().mkpath(m_screenshots);
    }

    void TearDown() override
    {
        for (QProcess *process : {&m_app, &m_trayer}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                process->waitForFinished(5000);
            }
        }
    }

    QString tree() const { return QString::fromUtf8(runOnDisplay(m_xvfb.display(), "xwininfo", {"-root", "-tree"})); }
    QByteArray xdotool(const QStringList &arguments) const
    {
        return runOnDisplay(m_xvfb.display(), "xdotool", arguments);
    }
    bool isMapped(const QString &windowId) const
    {
        return QString::fromUtf8(runOnDisplay(m_xvfb.display(), "xwininfo", {"-id", windowId}))
            .contains("Map State: IsViewable");
    }
    // The program's icons embedded in trayer's panel: its windows in the
    // panel's subtree (the panel keeps a 1x1 window of its own there).
    int trayIconCount() const
    {
        const QStringList lines = tree().split(QLatin1Char('\n'));
        const auto indentOf = [](const QString &line) { return int(line.size() - line.trimmed().size()); };
        int count = 0;
        int panelIndent = -1;
        for (const QString &line : lines) {
            if (panelIndent < 0) {
                if (line.contains(R"("panel": ("panel" "trayer"))"))
                    panelIndent = indentOf(line);
                continue;
            }
            if (line.trimmed().startsWith(QLatin1String("0x")) && indentOf(line) <= panelIndent)
                break;
            if (line.contains(R"(("Solvane" "Solvane"))"))
                ++count;
        }
        return count;
    }
    // The centre of the first embedded icon on the screen.
    std::optional<QPoint> trayIconCentre() const
    {
        const QString text = tree();
        const int panel = text.indexOf(R"("panel": ("panel" "trayer"))");
        const QRegularExpression child(R"(child(?:ren)?:\s*\n\s+0x[0-9a-f]+ [^\n]*?(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))");
        const auto match = child.match(text, qMax(panel, 0));
        if (panel < 0 || !match.hasMatch())
            return std::nullopt;
        return QPoint(match.captured(3).toInt() + match.captured(1).toInt() / 2,
                      match.captured(4).toInt() + match.captured(2).toInt() / 2);
    }
    void startTrayer()
    {
        m_trayer.setProcessEnvironment(m_env);
        m_trayer.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
                                  QString::number(kPanelWidth), "--heighttype", "pixel", "--height",
                                  QString::number(kPanelHeight), "--transparent", "false", "--tint", "0x303040"});
        ASSERT_TRUE(m_trayer.waitForStarted(5000));
        ASSERT_TRUE(waitUntil([&] { return tree().contains(R"("panel": ("panel" "trayer"))"); }, 30s));
    }
    void click(const QPoint &point, int button = 1) const
    {
        xdotool({"mousemove", QString::number(point.x()), QString::number(point.y()), "click", QString::number(button)});
    }
    bool sent(const char *action)
    {
        const auto requests = m_panel.requests("/api/v2/query");
        return std::any_of(requests.begin(), requests.end(),
                           [&](const util::Json &request) { return request["action"] == action; });
    }
    // A sign-in link for the first launch, which asks before it signs in.
    QString loginLink()
    {
        const QString token = util::fromStd(
            m_panel.command({{"cmd", "issue_login_token"}, {"email", "user@fake.example"}})["token"]);
        return QStringLiteral("ravozad://login?airport=%1&token=%2")
            .arg(QString::fromLatin1(panel::AirportService::kDefaultAirportId), token);
    }
    void save(const QRect &area, const QString &name)
    {
        const auto shot = readXwd(runOnDisplay(m_xvfb.display(), "xwd", {"-root", "-silent"}));
        ASSERT_TRUE(shot.has_value());
        EXPECT_TRUE(shot->copy(area).save(m_screenshots + "/" + name + ".png"));
    }

    // The desktop's proxy settings are the fake gsettings' (first on PATH).
    FakeSystemCommands m_systemCommands;
    FakePanel m_panel;
    XvfbServer m_xvfb;
    QTemporaryDir m_home;
    QProcessEnvironment m_env;
    QProcess m_trayer;
    QProcess m_app;
    QString m_screenshots;
};

TEST_F(SolvaneTrayTest, SignedInItLivesInTheTrayOffersTheUpdateAndQuitsFromTheMenu)
{
    m_panel.command({{"cmd", "set_store"},
                     {"field", "update"},
                     {"value",
                      {{"has_update", true},
                       {"latest_version", "2.1.0"},
                       {"release_notes", "Faster node list.\nThe tray follows the language."},
                       {"download_urls",
                        {{{"name", "Download for macOS"}, {"url", "https://downloads.example/solvane-2.1.0.dmg"}},
                         {{"name", "Release page"}, {"url", "https://downloads.example/releases"}}}}}}});
    startTrayer();
    m_app.setProcessEnvironment(m_env);
    m_app.setProcessChannelMode(QProcess::MergedChannels);
    m_app.start(QStringLiteral(SOLVANE_BIN_DIR) + "/Solvane", {loginLink()});
    ASSERT_TRUE(m_app.waitForStarted(5000));

    QString windowId;
    QPoint place;
    ASSERT_TRUE(waitUntil([&] {
        const auto window = findProgramWindow(tree());
        if (window) {
            windowId = window->id;
            place = window->place;
        }
        return window && isMapped(windowId);
    }, 60s)) << tree().toStdString() << m_app.readAll().toStdString();
    const QRect window(place, kWindowSize);

    // Past the splash the link asks first; "确认" signs in and the shell starts.
    // The tray comes with the signed-in shell: the login page has none.
    ASSERT_TRUE(waitUntil([&] { return !m_panel.requests("/api/v2/bootstrap").empty(); }, 30s));
    waitUntil([] { return false; }, 3s);
    EXPECT_EQ(trayIconCount(), 0) << tree().toStdString();
    click(place + loginLinkConfirmButtonInWindow(kWindowSize));
    ASSERT_TRUE(waitUntil([&] { return sent("auth.token_login") && sent("device.register"); }, 30s))
        << m_app.readAll().toStdString();
    ASSERT_TRUE(waitUntil([&] { return trayIconCount() > 0; }, 30s)) << tree().toStdString();
    // Two seconds into the shell the service is asked for a new version.
    ASSERT_TRUE(waitUntil([&] { return sent("app.check_update"); }, 30s)) << m_app.readAll().toStdString();
    waitUntil([] { return false; }, 2s);
    save(window, "solvane-update-dialog");

    // An optional offer closes with a click beside it, and the shell is there.
    click(place + QPoint(40, kWindowSize.height() - 40));
    waitUntil([] { return false; }, 2s);
    save(window, "solvane-window");
    save(kPanel.adjusted(-40, 0, 0, 8), "solvane-tray");

    // The red button: the rightmost circle, 12 px from the bar's right, in the middle of its 38 px.
    click(place + QPoint(kWindowSize.width() - 12 - 6, 19));
    ASSERT_TRUE(waitUntil([&] { return !isMapped(windowId); }, 30s));
    EXPECT_EQ(m_app.state(), QProcess::Running);

    const std::optional<QPoint> centre = trayIconCentre();
    ASSERT_TRUE(centre) << tree().toStdString();
    const QPoint icon = *centre;
    click(icon);
    ASSERT_TRUE(waitUntil([&] { return isMapped(windowId); }, 30s));

    // Quit: right click on the icon opens the menu; Up goes to its last item.
    click(icon, 3);
    ASSERT_TRUE(waitUntil([&] {
        xdotool({"key", "Up", "Return"});
        return m_app.waitForFinished(1000);
    }, 30s)) << m_app.readAll().toStdString();
    const QString output = QString::fromUtf8(m_app.readAll());
    EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(m_app.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[Tray] Found icon at: ")) << output.toStdString();
}

} // namespace
} // namespace solvane::test
