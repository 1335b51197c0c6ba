// The account demo of scripts/run-app.sh: the demo account signs in by
// typing, the connect button opens a real node, a page comes back through the
// program's SOCKS port and that node, and the disconnect gives the desktop's
// proxy settings back.
#include "demo/demo_desktop.h"

#include "account/login_page.h"
#include "connection/connect_button.h"
#include "shell/root_shell_new.h"
#include "ui/main_window.h"

#include <QLineEdit>
#include <QStackedLayout>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace solvane::test {
namespace {

// Where the program's own widgets sit in its window, laid out by the same
// widgets in this process.
struct Spots {
    QPoint email;
    QPoint password;
    QPoint signIn;
    QPoint connect;
    QPoint planStore;
};

class DemoRunTest : public DemoDesktop {
protected:
    // The login page first, then the shell in its place, as the start-up gate
    // changes them in the program's window.
    static Spots spots()
    {
        Spots spots;
        ui::MainWindow window;
        auto *gate = new QWidget;
        auto *pages = new QStackedLayout(gate);
        window.setRootView(gate);
        window.resize(kDemoWindowSize);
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
};

TEST_F(DemoRunTest, TheDemoAccountSignsInConnectsThroughARealNodeAndGivesTheSettingsBack)
{
    const Spots spot = spots();
    const util::Json desktopBefore = noDesktopProxy();
    m_commands.setState("gsettings", desktopBefore);
    startDemo();
    if (HasFatalFailure())
        return;
    const bool bootstrapped = awaitFirstScreen();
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
    ASSERT_TRUE(waitUntil([&] { return desktopSocksPort().has_value(); }, 60s))
        << desktopProxy().dump() << m_app.readAll().toStdString();

    const QUrl page(m_demo.text("page_url") + "/");
    const QByteArray answer = getThroughSocks(*desktopSocksPort(), page);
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
