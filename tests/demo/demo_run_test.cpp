// What scripts/run-app.sh shows a new user, run as it runs it: the demo
// provider and the real program under a private X server, the system proxy
// through the fake gsettings. The demo account signs in by typing, the
// connect button opens a real node, a page comes back through the program's
// SOCKS port and that node, and the disconnect gives the settings back.
#include "demo/demo_service_process.h"
#include "shell/shell_test_env.h"
#include "support/fake_system_commands.h"
#include "support/xvfb_display.h"

#include "account/login_page.h"
#include "connection/connect_button.h"
#include "shell/root_shell_new.h"
#include "ui/main_window.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace solvane::test {
namespace {

constexpr QSize kWindowSize(1000, 720);
constexpr int kIoLimitMs = 10000;

// Where the program's own widgets sit in its window, laid out by the same
// widgets in this process.
struct Spots {
    QPoint email;
    QPoint password;
    QPoint signIn;
    QPoint connect;
    QPoint planStore;
};

// waitUntil for conditions that cost a round trip to the demo service: asked
// four times a second rather than on every turn of the event loop.
bool eventually(const std::function<bool()> &condition, std::chrono::milliseconds limit)
{
    QElapsedTimer sinceAsked;
    sinceAsked.start();
    bool met = condition();
    waitUntil([&] {
        if (!met && sinceAsked.elapsed() >= 250) {
            sinceAsked.restart();
            met = condition();
        }
        return met;
    }, limit);
    return met || condition();
}

QPoint centreIn(const QWidget *widget, const QWidget *window)
{
    return widget->mapTo(window, widget->rect().center());
}

// GET url through a SOCKS5 proxy on 127.0.0.1:socksPort; the whole answer,
// empty when the proxy refused.
QByteArray getThroughSocks(int socksPort, const QUrl &url)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(socksPort));
    if (!socket.waitForConnected(kIoLimitMs))
        return {};
    const auto exchange = [&](const QByteArray &out, qint64 answerSize) {
        socket.write(out);
        socket.waitForBytesWritten(kIoLimitMs);
        while (socket.bytesAvailable() < answerSize && socket.waitForReadyRead(kIoLimitMs)) {
        }
        return socket.read(answerSize);
    };
    if (exchange(QByteArray::fromHex("050100"), 2) != QByteArray::fromHex("0500"))
        return {};
    const quint16 port = quint16(url.port());
    QByteArray connect = QByteArray::fromHex("050100017f000001");
    connect.append(char(port >> 8)).append(char(port & 0xff));
    if (!exchange(connect, 10).startsWith(QByteArray::fromHex("0500")))
        return {};
    socket.write("GET " + url.path(QUrl::FullyEncoded).toUtf8() + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray answer;
    while (socket.waitForReadyRead(kIoLimitMs) || socket.bytesAvailable() > 0) {
        answer += socket.readAll();
        if (socket.state() != QAbstractSocket::ConnectedState)
            break;
    }
    return answer + socket.readAll();
}

class DemoRunTest : public ShellEnvironment {
protected:
    void SetUp() override
    {
        for (const char *tool : {"Xvfb", "xdotool", "xwd", "xwininfo", "ss-server", "v2ray"}) {
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        }
        ShellEnvironment::SetUp();
        m_screenshots = QStringLiteral(SOLVANE_BINARY_DIR) + "/demo_screenshots";
        QDir().mkpath(m_screenshots);
    }

    void TearDown() override
    {
        if (m_app.state() != QProcess::NotRunning) {
            m_app.terminate();
            if (!m_app.waitForFinished(10000))
                m_app.kill();
        }
        ShellEnvironment::TearDown();
    }

    // The login page first, then the shell in its place, as the start-up gate
    // changes them in the program's window.
    static Spots spots()
    {
        Spots spots;
        ui::MainWindow window;
        auto *gate = new QWidget;
        auto *pages = new QStackedLayout(gate);
        window.setRootView(gate);
        window.resize(kWindowSize);
        auto *login = new account::LoginPage({}, gate);
        pages->addWidget(login);
        window.show();
        settle(300ms);
        spots.email = centreIn(login->findChild<QWidget *>("emailBlock")->findChild<QLineEdit *>(), &window);
        spots.password = centreIn(login->findChild<QWidget *>("passwordBlock")->findChild<QLineEdit *>(), &window);
        spots.signIn = centreIn(login->findChild<QWidget *>("submitButton"), &window);

        auto *root = new shell::RootShellNew(nullptr, nullptr, false, gate);
        pages->addWidget(root);
        pages->setCurrentWidget(root);
        delete login;
        settle(1s);
        spots.connect = centreIn(root->findChild<connection::ConnectButton *>(), &window);
        spots.planStore = centreIn(root->findChild<QWidget *>("navItem1"), &window);
        return spots;
    }

    // The environment scripts/run-app.sh starts the program with, on the test's display.
    QProcessEnvironment programEnvironment(const QString &display) const
    {
        QProcessEnvironment env = desktopEnvironment(display, m_home.path());
        for (const char *desktop : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
            env.remove(desktop);
        env.insert("SOLVANE_TEST_API_BASE_URL", m_demo.text("panel_url"));
        env.insert("SOLVANE_TEST_FALLBACK_ORIGINS", "");
        env.insert("SOLVANE_TEST_CA_FILE", m_demo.text("ca_file"));
        env.insert("SOLVANE_DATA_ROOT", m_home.path() + "/app");
        env.insert("VEXCORE_TEST_PROBE", m_demo.text("probe"));
        return env;
    }

    void click(const QPoint &inWindow) const
    {
        const QPoint point = m_place + inWindow;
        runOnDisplay(m_xvfb.display(), "xdotool",
                     {"mousemove", QString::number(point.x()), QString::number(point.y()), "click", "1"});
    }
    void type(const QString &text) const { runOnDisplay(m_xvfb.display(), "xdotool", {"type", "--delay", "30", text}); }
    void save(const QString &name) const
    {
        const auto shot = readXwd(runOnDisplay(m_xvfb.display(), "xwd", {"-root", "-silent"}));
        ASSERT_TRUE(shot.has_value());
        EXPECT_TRUE(shot->copy(QRect(m_place, kWindowSize)).save(m_screenshots + "/" + name + ".png"));
    }
    QString tree() const { return QString::fromUtf8(runOnDisplay(m_xvfb.display(), "xwininfo", {"-root", "-tree"})); }
    static void settle(std::chrono::milliseconds time) { waitUntil([] { return false; }, time); }

    util::Json desktopProxy() const { return m_commands.state("gsettings"); }

    FakeSystemCommands m_commands;
    QTemporaryDir m_home;
    DemoServiceProcess m_demo;
    XvfbServer m_xvfb;
    QProcess m_app;
    QString m_screenshots;
    QPoint m_place;
};

TEST_F(DemoRunTest, TheDemoAccountSignsInConnectsThroughARealNodeAndGivesTheSettingsBack)
{
    const Spots spot = spots();
    const util::Json desktopBefore = {{"org.gnome.system.proxy", {{"mode", "'none'"}}},
                                      {"org.gnome.system.proxy.socks", {{"host", "''"}, {"port", "0"}}}};
    m_commands.setState("gsettings", desktopBefore);
    ASSERT_TRUE(m_demo.start(m_home.path() + "/service")) << m_demo.error().toStdString();
    ASSERT_TRUE(m_xvfb.start());

    m_app.setProcessEnvironment(programEnvironment(m_xvfb.display()));
    m_app.setProcessChannelMode(QProcess::MergedChannels);
    m_app.start(QStringLiteral(SOLVANE_BIN_DIR) + "/Solvane", {});
    ASSERT_TRUE(m_app.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] {
        const auto window = findProgramWindow(tree());
        if (window)
            m_place = window->place;
        return window.has_value();
    }, 60s)) << tree().toStdString() << m_app.readAll().toStdString();
    // The gate leaves the splash for the login page once it has the airport's configuration.
    const bool bootstrapped = eventually([&] {
        return !m_demo.requests("/api/v2/bootstrap").empty() || !m_demo.actions("airport.config").empty();
    }, 60s);
    settle(3s);
    save("demo-login");
    ASSERT_TRUE(bootstrapped) << m_app.readAll().toStdString();

    // Typed in as a person would: the account the run command prints.
    click(spot.email);
    type(m_demo.text("email"));
    click(spot.password);
    type(m_demo.text("password"));
    click(spot.signIn);
    ASSERT_TRUE(eventually([&] { return !m_demo.actions("auth.login").empty(); }, 60s)) << m_app.readAll().toStdString();
    const util::Json login = m_demo.actions("auth.login")[0]["envelope"]["p"];
    EXPECT_EQ(login.value("e", std::string()), m_demo.text("email").toStdString());
    EXPECT_EQ(login.value("k", std::string()), m_demo.text("password").toStdString());

    // The shell comes up with the account's data and subscription.
    ASSERT_TRUE(eventually([&] {
        return !m_demo.actions("device.register").empty() && !m_demo.actions("notice.list").empty()
               && !m_demo.actions("user.sub").empty();
    }, 60s)) << m_app.readAll().toStdString();
    settle(4s);
    save("demo-shell");

    click(spot.connect);
    std::string socksPort;
    ASSERT_TRUE(waitUntil([&] {
        const util::Json desktop = desktopProxy();
        socksPort = desktop["org.gnome.system.proxy.socks"].value("port", std::string());
        return desktop["org.gnome.system.proxy"]["mode"] == "'manual'"
               && desktop["org.gnome.system.proxy.socks"]["host"] == "'127.0.0.1'";
    }, 60s)) << desktopProxy().dump() << m_app.readAll().toStdString();

    const QUrl page(m_demo.text("page_url") + "/");
    const QByteArray answer = getThroughSocks(std::stoi(socksPort), page);
    EXPECT_TRUE(answer.contains("Solvane demo page")) << answer.toStdString();
    EXPECT_TRUE(m_demo.serverCarried(page.port())) << "a real node server opened the page\n" << m_demo.serverLogs().toStdString();
    settle(2s);
    save("demo-connected");

    click(spot.connect);
    EXPECT_TRUE(waitUntil([&] { return desktopProxy() == desktopBefore; }, 60s)) << desktopProxy().dump();

    click(spot.planStore);
    EXPECT_TRUE(eventually([&] { return !m_demo.actions("plan.list").empty(); }, 30s));
    settle(3s);
    save("demo-plan-store");

    m_app.terminate();
    EXPECT_TRUE(m_app.waitForFinished(30000));
    EXPECT_TRUE(m_demo.stop()) << "the demo's proxy servers end with it";
}

} // namespace
} // namespace solvane::test
