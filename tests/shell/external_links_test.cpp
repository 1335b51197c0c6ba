// Opening the provider's addresses: only https outside the local network goes
// out, first to the desktop launcher, then to the system opener; the settings
// page's links reach the launcher only as web addresses.

#include "platform/url_launcher.h"
#include "shell/external_links.h"
#include "support/fake_system_commands.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace solvane::test {
namespace {

// Drives the two link-opening functions against a recording launcher, a fake xdg-open and a
// captured log, so each test can tell where an address ended up. openSafeExternalUrl gives a task
// that runTask completes, and its answer is checked together with its side effects;
// openSettingsLink is judged by the launcher's record alone. gtest builds a new fixture for each
// test, so the record, the launcher's answer, the fake's state and the log don't carry over.
class ExternalLinksTest : public ::testing::Test {
protected:
    // The launcher is reached through a process-wide pointer, so it has to be installed before a
    // test body opens anything.
    void SetUp() override { platform::UrlLauncher::setInstance(&launcher); }
    // The pointer refers to a member of this fixture. Clearing it here, before the members are
    // destroyed, keeps it from dangling into the next test.
    void TearDown() override { platform::UrlLauncher::setInstance(nullptr); }

    platform::RecordingUrlLauncher launcher;
    FakeSystemCommands commands;
    LogCapture log;
};

TEST_F(ExternalLinksTest, OnlyHttpsOutsideTheLocalNetworkIsOpened)
{
    struct Case {
        const char *url;
        bool opened;
        const char *logLine; // nullptr: none
    };
    const Case cases[] = {
        {"http://help.example.com/faq", false, "[RootShellNew] Blocked non-HTTPS URL: http://help.example.com/faq"},
        {"https://LOCALHOST/admin", false, "[RootShellNew] Blocked local URL: https://LOCALHOST/admin"},
        {"https://10.1.2.3/x", false, "[RootShellNew] Blocked local URL: https://10.1.2.3/x"},
        {"https://192.168.0.5/", false, "[RootShellNew] Blocked local URL: https://192.168.0.5/"},
        {"https://127.0.0.1:8443/", false, "[RootShellNew] Blocked local URL: https://127.0.0.1:8443/"},
        // The review's probes: loopback, unspecified, private, link-local
        // (the cloud metadata address), a trailing dot, IPv4-mapped IPv6.
        {"https://[::1]/", false, "[RootShellNew] Blocked local URL: https://[::1]/"},
        {"https://0.0.0.0/", false, "[RootShellNew] Blocked local URL: https://0.0.0.0/"},
        {"https://172.16.0.1/terms", false, "[RootShellNew] Blocked local URL: https://172.16.0.1/terms"},
        {"https://172.31.255.254/", false, "[RootShellNew] Blocked local URL: https://172.31.255.254/"},
        {"https://169.254.169.254/latest/meta-data", false,
         "[RootShellNew] Blocked local URL: https://169.254.169.254/latest/meta-data"},
        {"https://localhost./", false, "[RootShellNew] Blocked local URL: https://localhost./"},
        {"https://[::ffff:127.0.0.1]/", false, "[RootShellNew] Blocked local URL: https://[::ffff:127.0.0.1]/"},
        {"https://[::ffff:192.168.1.1]/", false, "[RootShellNew] Blocked local URL: https://[::ffff:192.168.1.1]/"},
        {"https://[fe80::1]/", false, "[RootShellNew] Blocked local URL: https://[fe80::1]/"},
        {"https://[fd12:3456::1]/", false, "[RootShellNew] Blocked local URL: https://[fd12:3456::1]/"},
        {"https://[::]/", false, "[RootShellNew] Blocked local URL: https://[::]/"},
        {"https://2130706433/", false, "[RootShellNew] Blocked local URL: https://2130706433/"},
        {"https://app.localhost/", false, "[RootShellNew] Blocked local URL: https://app.localhost/"},
        // Public neighbours of those ranges, and names that only look like addresses.
        {"https://172.32.0.1/terms", true, nullptr},
        {"https://172.15.255.255/", true, nullptr},
        {"https://[2001:db8::1]/", true, nullptr},
        {"https://10.example.com/", true, nullptr},
        {"https://help.example.com/faq?lang=en", true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        // One launcher serves the whole table, so only the growth of its record counts: the last
        // of the five opened rows takes it from 4 to 5, a refused row leaves it as it was.
        const qsizetype before = launcher.opened().size();
        EXPECT_EQ(runTask(shell::openSafeExternalUrl(QString::fromLatin1(c.url))), c.opened);
        EXPECT_EQ(launcher.opened().size() - before, c.opened ? 1 : 0);
        // The log gathers lines from all rows, but each expected line holds its own address, so an
        // earlier row can't satisfy a later one.
        if (c.logLine) {
            EXPECT_TRUE(log.contains(QString::fromLatin1(c.logLine))) << log.lines().join('\n').toStdString();
        }
    }
    // Holds for both outcomes: an address the launcher took isn't opened a second time, and a
    // blocked one doesn't slip through to the system opener.
    EXPECT_TRUE(commands.calls(QStringLiteral("xdg-open")).empty());
}

TEST_F(ExternalLinksTest, ARefusingLauncherLeadsToTheSystemOpenerWithTheAddressAlone)
{
    launcher.setAnswer(false);
    EXPECT_TRUE(runTask(shell::openSafeExternalUrl(QStringLiteral("https://help.example.com/guide?topic=vpn"))));
    // Comparing the whole list fixes the number of calls as well as the argument: one call, with
    // the query string intact.
    EXPECT_EQ(commands.calls(QStringLiteral("xdg-open")),
              std::vector<std::string>{"https://help.example.com/guide?topic=vpn"});

    // With the launcher still refusing and xdg-open now exiting with 3, no way is left, and the
    // answer must turn false.
    commands.setState(QStringLiteral("xdg-open"), {{"exit", 3}});
    EXPECT_FALSE(runTask(shell::openSafeExternalUrl(QStringLiteral("https://help.example.com/"))));
}

TEST_F(ExternalLinksTest, SettingsLinksReachTheLauncherOnlyAsWebAddresses)
{
    // Covers other schemes, an https address without a host, plain text and an empty string.
    const char *const refused[] = {"file:///etc/passwd", "ssh://host.example", "myapp://open?x=1", "javascript:alert(1)",
                                   "https:///no-host", "not a url at all", ""};
    for (const char *url : refused)
        shell::openSettingsLink(QString::fromLatin1(url));
    EXPECT_TRUE(launcher.opened().isEmpty());

    shell::openSettingsLink(QStringLiteral("https://help.example.com/faq"));
    // Surrounding blanks are trimmed, and plain http is accepted here, unlike in
    // openSafeExternalUrl.
    shell::openSettingsLink(QStringLiteral(" http://terms.example.com/ "));
    // Checked right after the calls with no waiting, so openSettingsLink must reach the launcher
    // before it returns. A wrong count stops the test before the index below.
    ASSERT_EQ(launcher.opened().size(), 2);
    EXPECT_EQ(launcher.opened()[1], QUrl(QStringLiteral("http://terms.example.com/")));
}

} // namespace
} // namespace solvane::test
