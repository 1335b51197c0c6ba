#pragma once

#include "demo/demo_service_process.h"
#include "shell/shell_test_env.h"
#include "support/fake_system_commands.h"
#include "support/xvfb_display.h"

#include <QPoint>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>
#include <functional>

class QWidget;

namespace solvane::test {

// The window size the program opens with.
constexpr QSize kDemoWindowSize(1000, 720);

// waitUntil for conditions that cost a round trip to the demo service: asked
// four times a second rather than on every turn of the event loop.
bool eventually(const std::function<bool()> &condition, std::chrono::milliseconds limit);

QPoint centreIn(const QWidget *widget, const QWidget *window);

// GET url through a SOCKS5 proxy on 127.0.0.1:socksPort; the whole answer,
// empty when the proxy refused.
QByteArray getThroughSocks(int socksPort, const QUrl &url);

// What scripts/run-app.sh shows a new user, run as it runs it: the demo
// provider and the real program under a private X server, the desktop's
// proxy settings in the fake gsettings. Screenshots go to
// <build>/demo_screenshots.
class DemoDesktop : public ShellEnvironment {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the demo provider with these extra arguments, the X server and
    // the program, and waits for the program's window.
    void startDemo(const QStringList &serviceArguments = {});
    // Whether the program asked the provider for its configuration within a
    // minute; then a few seconds for the gate to show the first screen.
    bool awaitFirstScreen();
    // The environment scripts/run-app.sh starts the program with, on the test's display.
    QProcessEnvironment programEnvironment(const QString &display) const;

    void click(const QPoint &inWindow) const;
    void type(const QString &text) const;
    // The window's area of the screen, at its size now.
    void save(const QString &name, QSize size = kDemoWindowSize) const;
    QString tree() const;
    static void settle(std::chrono::milliseconds time);
    util::Json desktopProxy() const { return m_commands.state("gsettings"); }
    // The desktop's proxy settings of a user without a proxy.
    static util::Json noDesktopProxy();
    // The SOCKS port the desktop's proxy points at, once the program set it.
    std::optional<int> desktopSocksPort() const;

    FakeSystemCommands m_commands;
    QTemporaryDir m_home;
    DemoServiceProcess m_demo;
    XvfbServer m_xvfb;
    QProcess m_app;
    QString m_screenshots;
    QString m_windowId;
    QPoint m_place;
};

} // namespace solvane::test
