// The real program under a private X server with its own XDG folders and the
// fake panel: it registers itself for its link scheme, a link opened with
// xdg-open starts a second process that hands the link to the running one,
// which asks and signs in; a plain second launch brings a hidden window back,
// and so does a link opened while the window is in the tray.
#include "support/dialog_positions.h"
#include "support/fake_panel.h"
#include "support/test_env.h"
#include "support/xvfb_display.h"

#include "panel/airport_service.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;

namespace solvane::test {
namespace {

constexpr QSize kWindowSize(1000, 720);

// The theme the program starts in: the screenshots show both.
class LoginLinkHandOverTest : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        for (const char *tool : {"Xvfb", "trayer", "xdotool", "xwd", "xwininfo", "xdg-open", "xdg-mime"}) {
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        }
        ASSERT_TRUE(m_panel.start()) << m_panel.error().toStdString();
        ASSERT_TRUE(m_xvfb.start());
        // The tray icon goes into trayer's X tray; xdg-open and xdg-mime see
        // no desktop and only the test's folders.
        m_env = desktopEnvironment(m_xvfb.display(), m_home.path());
        for (const char *desktop : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
            m_env.remove(desktop);
        m_env.insert("XDG_DATA_DIRS", m_home.path() + "/system-data");
        m_env.insert("XDG_CONFIG_DIRS", m_home.path() + "/system-config");
        m_env.insert("SOLVANE_TEST_API_BASE_URL", m_panel.httpsUrl(0));
        m_env.insert("SOLVANE_TEST_FALLBACK_ORIGINS", "");
        m_env.insert("SOLVANE_TEST_CA_FILE", m_panel.caFile());
        // A folder of its own: the shell's screenshot test empties the shared one.
        m_screenshots = QStringLiteral(SOLVANE_BINARY_DIR) + "/login_link_screenshots";
        QDir().mkpath(m_screenshots);
        const QString preferences = m_home.path() + "/config/Solvane/Solvane";
        ASSERT_TRUE(QDir().mkpath(preferences));
        QFile file(preferences + "/preferences.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(R"({"settings_theme": ")") + GetParam() + "\"}");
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
    bool isMapped(const QString &windowId) const
    {
        return QString::fromUtf8(runOnDisplay(m_xvfb.display(), "xwininfo", {"-id", windowId}))
            .contains("Map State: IsViewable");
    }
    void click(const QPoint &point) const
    {
        runOnDisplay(m_xvfb.display(), "xdotool",
                     {"mousemove", QString::number(point.x()), QString::number(point.y()), "click", "1"});
    }
    // Runs a program of the desktop with the test's folders; its exit code.
    int runWithEnvironment(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
    {
        QProcess process;
        process.setProcessEnvironment(m_env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        if (!process.waitForStarted(5000) || !process.waitForFinished(60000))
            return -1;
        if (output)
            *output = process.readAll();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    void save(const QString &name)
    {
        const auto shot = readXwd(runOnDisplay(m_xvfb.display(), "xwd", {"-root", "-silent"}));
        ASSERT_TRUE(shot.has_value());
        EXPECT_TRUE(shot->copy(QRect(m_place, kWindowSize))
                        .save(m_screenshots + "/" + name + "-" + QString::fromLatin1(GetParam()) + ".png"));
    }
    util::Json actions(const char *name)
    {
        util::Json found = util::Json::array();
        for (const util::Json &request : m_panel.requests("/api/v2/query")) {
            if (request["action"] == name)
                found.push_back(request);
        }
        return found;
    }
    FakePanel m_panel;
    XvfbServer m_xvfb;
    QTemporaryDir m_home;
    QProcessEnvironment m_env;
    QProcess m_trayer;
    QProcess m_app;
    QString m_screenshots;
    QString m_windowId;
    QPoint m_place;
};

TEST_P(LoginLinkHandOverTest, AnOpenedLinkReachesTheRunningInstanceAndASecondLaunchShowsTheWindow)
{
    m_trayer.setProcessEnvironment(m_env);
    m_trayer.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                              "--heighttype", "pixel", "--height", "32"});
    ASSERT_TRUE(m_trayer.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] { return tree().contains(R"("panel": ("panel" "trayer"))"); }, 30s));

    m_app.setProcessEnvironment(m_env);
    m_app.setProcessChannelMode(QProcess::MergedChannels);
    m_app.start(QStringLiteral(SOLVANE_BIN_DIR) + "/Solvane", {});
    ASSERT_TRUE(m_app.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] {
        const auto window = findProgramWindow(tree());
        if (window) {
            m_windowId = window->id;
            m_place = window->place;
        }
        return window && isMapped(m_windowId);
    }, 60s)) << tree().toStdString() << m_app.readAll().toStdString();

    // The program's own entry becomes the scheme's handler.
    const QString entry = m_home.path() + "/data/applications/solvane.desktop";
    QByteArray handler;
    ASSERT_TRUE(waitUntil([&] {
        return QFile::exists(entry)
               && runWithEnvironment("xdg-mime", {"query", "default", "x-scheme-handler/ravozad"}, &handler) == 0
               && handler.trimmed() == "solvane.desktop";
    }, 30s)) << handler.toStdString();
    // The gate has left the splash for the login page.
    ASSERT_TRUE(waitUntil([&] { return !m_panel.requests("/api/v2/bootstrap").empty(); }, 30s));
    waitUntil([] { return false; }, 2s);
    save("login-link-before");

    const QString token = util::fromStd(
        m_panel.command({{"cmd", "issue_login_token"}, {"email", "user@fake.example"}})["token"]);
    const QString link = QStringLiteral("ravozad://login?airport=%1&token=%2")
                             .arg(QString::fromLatin1(panel::AirportService::kDefaultAirportId), token);
    QByteArray openOutput;
    EXPECT_EQ(runWithEnvironment("xdg-open", {link}, &openOutput), 0) << openOutput.toStdString();

    // The running instance asks; nothing is sent before "确认".
    waitUntil([] { return false; }, 3s);
    save("login-link-confirm");
    EXPECT_TRUE(actions("auth.token_login").empty());
    click(m_place + loginLinkConfirmButtonInWindow(kWindowSize));
    ASSERT_TRUE(waitUntil([&] { return !actions("auth.token_login").empty(); }, 30s)) << m_app.readAll().toStdString();
    // The signed-in shell starts: it registers the device and preloads its data.
    EXPECT_TRUE(waitUntil([&] { return !actions("device.register").empty() && !actions("notice.list").empty(); }, 30s));
    waitUntil([] { return false; }, 2s);
    save("login-link-shell");
    EXPECT_EQ(m_app.state(), QProcess::Running) << "the first instance stays";

    // The red button hides the window into the tray; a plain launch brings it back.
    click(m_place + QPoint(kWindowSize.width() - 12 - 6, 19));
    ASSERT_TRUE(waitUntil([&] { return !isMapped(m_windowId); }, 30s));
    QByteArray secondOutput;
    EXPECT_EQ(runWithEnvironment(QStringLiteral(SOLVANE_BIN_DIR) + "/Solvane", {}, &secondOutput), 0)
        << secondOutput.toStdString();
    EXPECT_TRUE(waitUntil([&] { return isMapped(m_windowId); }, 30s));

    // A link opened while the window is in the tray brings it back with its
    // question, which is answered; a later link is not shut out.
    click(m_place + QPoint(kWindowSize.width() - 12 - 6, 19));
    ASSERT_TRUE(waitUntil([&] { return !isMapped(m_windowId); }, 30s));
    const QString confirmLink = QStringLiteral("ravozad://confirm-desktop?airport=%1&sid=%2&name=Office&platform=macos")
                                    .arg(QString::fromLatin1(panel::AirportService::kDefaultAirportId));
    EXPECT_EQ(runWithEnvironment("xdg-open", {confirmLink.arg("S-TRAY-1")}, &openOutput), 0) << openOutput.toStdString();
    ASSERT_TRUE(waitUntil([&] { return isMapped(m_windowId); }, 30s)) << "the window stays in the tray";
    waitUntil([] { return false; }, 3s);
    save("login-link-from-tray");
    const QPoint confirmDesktop = confirmButtonInWindow(
        kWindowSize, QStringLiteral("确认桌面端登录"), QStringLiteral("是否允许当前已登录账号在 macos · Office 上完成登录？"));
    click(m_place + confirmDesktop);
    ASSERT_TRUE(waitUntil([&] { return actions("auth.confirm_desktop").size() == 1; }, 30s));
    waitUntil([] { return false; }, 2s);
    EXPECT_EQ(runWithEnvironment("xdg-open", {confirmLink.arg("S-TRAY-2")}, &openOutput), 0) << openOutput.toStdString();
    waitUntil([] { return false; }, 3s);
    click(m_place + confirmDesktop);
    EXPECT_TRUE(waitUntil([&] { return actions("auth.confirm_desktop").size() == 2; }, 30s));

    const QString output = QString::fromUtf8(m_app.readAll());
    EXPECT_FALSE(output.contains(token)) << "the link's token never reaches the log";
}

INSTANTIATE_TEST_SUITE_P(Themes, LoginLinkHandOverTest, ::testing::Values("dark", "light"));

} // namespace
} // namespace solvane::test
