// The desktop launcher's verdict comes from what xdg-open answered, not from
// whether it started: the fake xdg-open first on PATH fails, opens, or keeps
// running as it does while a browser runs in its foreground.
#include "platform/url_launcher.h"
#include "support/fake_system_commands.h"
#include "support/test_env.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace solvane::test {
namespace {

// Long enough for the fake opener to start and end on a loaded machine; it is
// a bound, never waited out by an opener that ends.
constexpr std::chrono::milliseconds kPatientVerdictWait{60'000};
// Short, so that an opener that keeps running is not waited for long.
constexpr std::chrono::milliseconds kShortVerdictWait{300};

bool openerRunning(qint64 pid) { return ::kill(pid_t(pid), 0) == 0; }

TEST(DesktopUrlLauncherTest, TheVerdictIsTheOpenersExitStatusAndARunningOpenerHasOpened)
{
    FakeSystemCommands commands;
    platform::DesktopUrlLauncher launcher(kPatientVerdictWait);
    const QUrl page(QStringLiteral("https://pay.example.com/checkout?order=T1&sign=a%20b"));

    commands.setState(QStringLiteral("xdg-open"), {{"exit", 3}});
    EXPECT_FALSE(runTask(launcher.openExternalChecked(page))) << "no method available";
    commands.setState(QStringLiteral("xdg-open"), {{"exit", 0}});
    EXPECT_TRUE(runTask(launcher.openExternalChecked(page)));
    EXPECT_EQ(commands.calls(QStringLiteral("xdg-open")),
              (std::vector<std::string>(2, "https://pay.example.com/checkout?order=T1&sign=a%20b")));

    // Still running when the wait is over: taken as opened, and left running.
    commands.setState(QStringLiteral("xdg-open"), {{"hang", true}});
    platform::DesktopUrlLauncher impatient(kShortVerdictWait);
    EXPECT_TRUE(runTask(impatient.openExternalChecked(page)));
    // The third opener's id, once it has started far enough to record it.
    QFile pids(commands.stateDir() + QStringLiteral("/xdg-open.pids"));
    qint64 running = 0;
    ASSERT_TRUE(waitUntil([&] {
        if (!pids.open(QIODevice::ReadOnly))
            return false;
        const QList<QByteArray> recorded = pids.readAll().trimmed().split('\n');
        pids.close();
        if (recorded.size() >= 3)
            running = recorded.last().toLongLong();
        return running > 0;
    }));
    EXPECT_TRUE(openerRunning(running));
    ::kill(pid_t(running), SIGKILL);
    EXPECT_TRUE(waitUntil([&] { return !openerRunning(running); }));
}

} // namespace
} // namespace solvane::test
