// The real program under a private X server with trayer as the desktop's
// tray: the icon sits in the tray, the red button unmaps the window, a click
// on the icon maps it again, and the menu's Quit ends the program with status 0.
#include "support/fake_system_commands.h"
#include "support/test_env.h"
#include "support/xvfb_display.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;

namespace solvane::test {
namespace {

// trayer's panel at the top right of the 1280 x 900 screen.
constexpr int kPanelWidth = 120;
constexpr int kPanelHeight = 32;
const QRect kPanel(1280 - kPanelWidth, 0, kPanelWidth, kPanelHeight);

const QRegularExpression kMainWindow(
    R"re(0x([0-9a-f]+) "Solvane": \("Solvane" "Solvane"\)\s+1000x720\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))re");

class SolvaneTrayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *tool : {"Xvfb", "trayer", "xdotool", "xwd", "xwininfo"}) {
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        }
        ASSERT_TRUE(m_xvfb.start());
        // No session bus: Qt then embeds its icon in the X tray that trayer offers.
        m_env = desktopEnvironment(m_xvfb.display(), m_home.path());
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
    // The embedded icons: the windows below trayer's panel.
    int trayIconCount() const
    {
        const QString text = tree();
        const int panel = text.indexOf(R"("panel": ("panel" "trayer"))");
        if (panel < 0)
            return 0;
        const QRegularExpression children(R"(\n\s+(\d+) child)");
        const auto match = children.match(text, panel);
        return match.hasMatch() ? match.captured(1).toInt() : 0;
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
    void save(const QRect &area, const QString &name)
    {
        const auto shot = readXwd(runOnDisplay(m_xvfb.display(), "xwd", {"-root", "-silent"}));
        ASSERT_TRUE(shot.has_value());
        EXPECT_TRUE(shot->copy(area).save(m_screenshots + "/" + name + ".png"));
    }

    // The desktop's proxy settings are the fake gsettings' (first on PATH).
    FakeSystemCommands m_systemCommands;
    XvfbServer m_xvfb;
    QTemporaryDir m_home;
    QProcessEnvironment m_env;
    QProcess m_trayer;
    QProcess m_app;
    QString m_screenshots;
};

TEST_F(SolvaneTrayTest, IconInTheTrayHidesShowsAndQuitsTheWindow)
{
    startTrayer();
    m_app.setProcessEnvironment(m_env);
    m_app.setProcessChannelMode(QProcess::MergedChannels);
    m_app.start(QStringLiteral(SOLVANE_BIN_DIR) + "/Solvane", {});
    ASSERT_TRUE(m_app.waitForStarted(5000));

    QString windowId;
    QPoint place;
    ASSERT_TRUE(waitUntil([&] {
        const auto match = kMainWindow.match(tree());
        if (match.hasMatch()) {
            windowId = "0x" + match.captured(1);
            place = QPoint(match.captured(2).toInt(), match.captured(3).toInt());
        }
        return match.hasMatch() && isMapped(windowId) && trayIconCount() > 0;
    }, 60s)) << tree().toStdString() << m_app.readAll().toStdString();

    save(QRect(place, QSize(1000, 720)), "solvane-window");
    save(kPanel.adjusted(-40, 0, 0, 8), "solvane-tray");

    // The red button: the rightmost circle, 12 px from the bar's right, in the middle of its 38 px.
    const QPoint red = place + QPoint(1000 - 12 - 6, 19);
    xdotool({"mousemove", QString::number(red.x()), QString::number(red.y()), "click", "1"});
    ASSERT_TRUE(waitUntil([&] { return !isMapped(windowId); }, 30s));
    EXPECT_EQ(m_app.state(), QProcess::Running);

    const std::optional<QPoint> centre = trayIconCentre();
    ASSERT_TRUE(centre) << tree().toStdString();
    const QPoint icon = *centre;
    xdotool({"mousemove", QString::number(icon.x()), QString::number(icon.y()), "click", "1"});
    ASSERT_TRUE(waitUntil([&] { return isMapped(windowId); }, 30s));

    // Quit: right click on the icon opens the menu; Up goes to its last item.
    xdotool({"mousemove", QString::number(icon.x()), QString::number(icon.y()), "click", "3"});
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
