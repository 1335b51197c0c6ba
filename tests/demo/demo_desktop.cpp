/*
 * Drives the program from outside, as a user at a screen would. startDemo brings up the demo
 * service, a virtual X server and the program, in that order, and records where the program's
 * window sits. click and save add that position to window coordinates, so they are meaningful only
 * after startDemo. Tests learn what the program did from the service's request log, the fake
 * desktop proxy settings and pages fetched through its SOCKS port.
 */
#include "demo/demo_desktop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QWidget>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace solvane::test {
namespace {

constexpr int kIoLimitMs = 10000;

} // namespace

bool eventually(const std::function<bool()> &condition, std::chrono::milliseconds limit)
{
    // The condition is asked at once, then at most every 250 ms however often waitUntil runs the
    // lambda: a 10 s limit costs about 40 asks.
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
    // The last answer can be 250 ms old when the limit runs out, so a condition still unmet is
    // asked one final time.
    return met || condition();
}

QPoint centreIn(const QWidget *widget, const QWidget *window)
{
    // mapTo needs window to be an ancestor of widget, and the layout must be done, since the
    // centre comes from the widget's current size.
    return widget->mapTo(window, widget->rect().center());
}

QByteArray getThroughSocks(int socksPort, const QUrl &url)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(socksPort));
    if (!socket.waitForConnected(kIoLimitMs))
        return {};
    // Sends one handshake message and collects its reply, which TCP may deliver in pieces. When
    // the wait fails, fewer than answerSize bytes come back, possibly none.
    const auto exchange = [&](const QByteArray &out, qint64 answerSize) {
        socket.write(out);
        socket.waitForBytesWritten(kIoLimitMs);
        while (socket.bytesAvailable() < answerSize && socket.waitForReadyRead(kIoLimitMs)) {
        }
        return socket.read(answerSize);
    };
    // SOCKS5 greeting: version 5, one method offered, no authentication. The reply 05 00 accepts
    // it.
    if (exchange(QByteArray::fromHex("050100"), 2) != QByteArray::fromHex("0500"))
        return {};
    const quint16 port = quint16(url.port());
    QByteArray connect = QByteArray::fromHex("050100017f000001");
    connect.append(char(port >> 8)).append(char(port & 0xff));
    // The reply to an IPv4 CONNECT is ten bytes: version, status, a reserved byte, address type,
    // four address bytes and two port bytes. Status 00 means the connection is open.
    if (!exchange(connect, 10).startsWith(QByteArray::fromHex("0500")))
        return {};
    socket.write("GET " + url.path(QUrl::FullyEncoded).toUtf8() + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray answer;
    // The request is HTTP/1.0 without keep-alive, so the end of the answer is the server closing
    // the connection. Bytes that arrived with the close are still read.
    while (socket.waitForReadyRead(kIoLimitMs) || socket.bytesAvailable() > 0) {
        answer += socket.readAll();
        if (socket.state() != QAbstractSocket::ConnectedState)
            break;
    }
    return answer + socket.readAll();
}

void DemoDesktop::SetUp()
{
    for (const char *tool : {"Xvfb", "xdotool", "xwd", "xwininfo", "ss-server", "v2ray"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    }
    ShellEnvironment::SetUp();
    m_screenshots = QStringLiteral(SOLVANE_BINARY_DIR) + "/demo_screenshots";
    QDir().mkpath(m_screenshots);
}

void DemoDesktop::TearDown()
{
    // Also reached after a skipped SetUp, when the program was never started.
    if (m_app.state() != QProcess::NotRunning) {
        m_app.terminate();
        if (!m_app.waitForFinished(10000))
            m_app.kill();
    }
    ShellEnvironment::TearDown();
}

void DemoDesktop::startDemo(const QStringList &serviceArguments)
{
    // The service comes first because programEnvironment needs the addresses of its ready line,
    // and the X server before the program because it supplies the display. A failed assertion
    // leaves only this function, so callers check HasFatalFailure.
    ASSERT_TRUE(m_demo.start(m_home.path() + "/service", serviceArguments)) << m_demo.error().toStdString();
    ASSERT_TRUE(m_xvfb.start());
    m_app.setProcessEnvironment(programEnvironment(m_xvfb.display()));
    m_app.setProcessChannelMode(QProcess::MergedChannels);
    m_app.start(QStringLiteral(SOLVANE_BIN_DIR) + "/Solvane", {});
    ASSERT_TRUE(m_app.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] {
        const auto window = findProgramWindow(tree());
        if (window) {
            m_windowId = window->id;
            m_place = window->place;
        }
        return window.has_value();
    }, 60s)) << tree().toStdString() << m_app.readAll().toStdString();
}

bool DemoDesktop::awaitFirstScreen()
{
    // The gate leaves the splash once it has the airport's configuration.
    const bool bootstrapped = eventually([&] {
        // Either request counts as asking for the configuration.
        return !m_demo.requests("/api/v2/bootstrap").empty() || !m_demo.actions("airport.config").empty();
    }, 60s);
    // Runs after a timeout too, so a screenshot taken next shows where the program got stuck.
    settle(3s);
    return bootstrapped;
}

QProcessEnvironment DemoDesktop::programEnvironment(const QString &display) const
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

void DemoDesktop::click(const QPoint &inWindow) const
{
    // Window to screen coordinates: with the window at (140, 90), a click at (500, 360) lands at
    // (640, 450).
    const QPoint point = m_place + inWindow;
    runOnDisplay(m_xvfb.display(), "xdotool",
                 {"mousemove", QString::number(point.x()), QString::number(point.y()), "click", "1"});
}

void DemoDesktop::type(const QString &text) const
{
    // The keys go to whatever holds the keyboard focus, so click the field first.
    runOnDisplay(m_xvfb.display(), "xdotool", {"type", "--delay", "30", text});
}

void DemoDesktop::save(const QString &name, QSize size) const
{
    // xwd captures the whole screen; the window's rectangle is then cut out, so a resized window
    // needs its new size passed in.
    const auto shot = readXwd(runOnDisplay(m_xvfb.display(), "xwd", {"-root", "-silent"}));
    ASSERT_TRUE(shot.has_value());
    EXPECT_TRUE(shot->copy(QRect(m_place, size)).save(m_screenshots + "/" + name + ".png"));
}

QString DemoDesktop::tree() const
{
    return QString::fromUtf8(runOnDisplay(m_xvfb.display(), "xwininfo", {"-root", "-tree"}));
}

// A condition that is never met makes waitUntil use up the full time.
void DemoDesktop::settle(std::chrono::milliseconds time) { waitUntil([] { return false; }, time); }

util::Json DemoDesktop::noDesktopProxy()
{
    return {{"org.gnome.system.proxy", {{"mode", "'none'"}}},
            {"org.gnome.system.proxy.socks", {{"host", "''"}, {"port", "0"}}}};
}

std::optional<int> DemoDesktop::desktopSocksPort() const
{
    const util::Json desktop = desktopProxy();
    // gsettings prints strings with their single quotes, so the quotes are part of the compared
    // values; the port is a bare number.
    if (desktop["org.gnome.system.proxy"]["mode"] != "'manual'"
        || desktop["org.gnome.system.proxy.socks"]["host"] != "'127.0.0.1'")
        return std::nullopt;
    const std::string port = desktop["org.gnome.system.proxy.socks"].value("port", std::string());
    return port.empty() ? std::nullopt : std::optional<int>(std::stoi(port));
}

} // namespace solvane::test
