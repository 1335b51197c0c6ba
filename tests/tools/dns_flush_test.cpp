// The DNS cache flush through fake system commands: the Linux command missing,
// succeeding, refusing and hanging, and the macOS pair on a PATH of fakes only.
#include "support/fake_system_commands.h"
#include "tools/tool_command.h"
#include "tools_test_env.h"

#include <QFile>

namespace solvane::tools {
namespace {

using namespace std::chrono_literals;

// Long enough for a fake to start and say who it is on a busy machine.
constexpr std::chrono::milliseconds kKillLimit{3'000};

// Runs the flush card against scripted commands and a scripted DNS server. fake decides what each
// command prints and how it ends, dns answers the verification lookup, and flush() returns the
// text the card would show.
class DnsFlushTest : public test::ToolsTest {
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        dns.answerNames({{QStringLiteral("example.com"), {QStringLiteral("93.184.216.34")}},
                         {QStringLiteral("verify.test"), {QStringLiteral("10.9.8.7"), QStringLiteral("10.9.8.7")}}});
    }

    // Runs the flush card's tool and gives its result.
    QString flush(ToolDependencies dependencies, const QString &domainInput = QStringLiteral("verify.test"))
    {
        NetworkToolsPageState state(std::move(dependencies));
        state.setDomainInput(domainInput);
        runAdvancing(state.runDnsCacheFlush());
        EXPECT_FALSE(state.isRunning(Tool::dnsFlush));
        return state.result(Tool::dnsFlush);
    }

    // The process ids the fake program noted, one per line. A missing file gives an empty list,
    // and the empty piece after the last newline is skipped.
    QList<qint64> recordedPids(const QString &program) const
    {
        QFile file(fake.stateDir() + QLatin1Char('/') + program + QStringLiteral(".pids"));
        QList<qint64> pids;
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : file.readAll().split('\n')) {
                if (!line.isEmpty())
                    pids << line.toLongLong();
            }
        }
        return pids;
    }

    test::FakeSystemCommands fake;
};

TEST_F(DnsFlushTest, WithoutResolvectlTheFlushFailsWithoutVerification)
{
    // With an empty folder as the whole PATH, neither the fake resolvectl nor one installed on the
    // machine can be found.
    QTemporaryDir emptyFolder;
    const test::PathOverride nothingInstalled({emptyFolder.path()});
    const QStringList lines = flush(dependencies()).split(QLatin1Char('\n'));
    // Two lines mean no verification and no administrator tip: a missing program is not a matter
    // of permissions.
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Command: resolvectl flush-caches"));
    // At once, naming the program, not "execvp: No such file or directory"
    // after the command's whole time limit.
    EXPECT_EQ(lines[1], QStringLiteral("Result: DNS cache flush failed: Cannot run resolvectl: not found"));
}

TEST_F(DnsFlushTest, ResolvectlSucceedingIsVerifiedByALookup)
{
    EXPECT_EQ(flush(dependencies()), QStringLiteral("Command: resolvectl flush-caches\n"
                                                    "Result: DNS cache flushed\n"
                                                    "Verification (verify.test): 10.9.8.7"));
    // Asked before the second flush, so that the list holds the one call made so far.
    EXPECT_EQ(fake.calls(QStringLiteral("resolvectl")), std::vector<std::string>{"flush-caches"});
    // An emptied domain input verifies with the diagnosis domain.
    EXPECT_EQ(flush(dependencies(), QStringLiteral("  ")).split('\n').last(),
              QStringLiteral("Verification (example.com): 93.184.216.34"));
}

TEST_F(DnsFlushTest, ARefusalAddsTheAdministratorTip)
{
    // A non-zero exit makes the flush fail, and the words "Access denied" make it a permission
    // refusal, which adds the tip. The newline at the end of the message is trimmed from the
    // result.
    fake.setState(QStringLiteral("resolvectl"),
                  {{"stderr", "Failed to flush caches: Access denied\n"}, {"exit", 1}});
    EXPECT_EQ(flush(dependencies()), QStringLiteral("Command: resolvectl flush-caches\n"
                                                    "Result: DNS cache flush failed: Failed to flush caches: Access denied\n"
                                                    "Tip: if this fails due to permissions, run the app/command with "
                                                    "administrator privileges."));
}

TEST_F(DnsFlushTest, AHangingCommandIsKilledAtItsLimit)
{
    fake.setState(QStringLiteral("resolvectl"), {{"hang", true}});
    ToolDependencies shortLimit = dependencies();
    // The limit must still leave the fake time to note its process id; cut too short, it would
    // leave recordedPids() empty and the size check below would fail.
    shortLimit.targets.commandLimit = kKillLimit;
    EXPECT_EQ(flush(shortLimit), QStringLiteral("Command: resolvectl flush-caches\n"
                                                "Result: DNS cache flush failed: timeout"));
    const QList<qint64> pids = recordedPids(QStringLiteral("resolvectl"));
    // Asserted, because first() may not be called on an empty list.
    ASSERT_EQ(pids.size(), 1);
    // Polled, since the process may take a moment to disappear after it is killed.
    EXPECT_TRUE(test::waitUntil([&] { return !test::processAlive(pids.first()); })) << "left running";
}

TEST_F(DnsFlushTest, MacOsPairRunsBothCommandsAndJoinsTheirOutputs)
{
    // With only the fakes on PATH, a command without a fake ends as not found instead of running
    // the machine's own killall.
    const test::PathOverride fakesOnly({test::FakeSystemCommands::binDir()});
    ToolDependencies mac = dependencies();
    mac.targets.flushCommands = ToolTargets::macFlushCommands();

    // The first command succeeds and the second fails, so the pair fails as a whole. The result
    // still shows both outputs in the order the commands ran, and the second one's wording brings
    // the tip.
    fake.setState(QStringLiteral("dscacheutil"), {{"stdout", "flushed\n"}});
    fake.setState(QStringLiteral("killall"), {{"stderr", "killall: Operation not permitted\n"}, {"exit", 1}});
    EXPECT_EQ(flush(mac), QStringLiteral("Command: dscacheutil -flushcache && killall -HUP mDNSResponder\n"
                                         "Result: DNS cache flush failed: flushed\nkillall: Operation not permitted\n"
                                         "Tip: if this fails due to permissions, run the app/command with "
                                         "administrator privileges."));
    EXPECT_EQ(fake.calls(QStringLiteral("killall")), std::vector<std::string>{"-HUP mDNSResponder"});

    // An empty state takes the scripted failure away, so killall succeeds. dscacheutil still
    // prints "flushed", but a successful result leaves command output out.
    fake.setState(QStringLiteral("killall"), util::Json::object());
    EXPECT_EQ(flush(mac, QString()), QStringLiteral("Command: dscacheutil -flushcache && killall -HUP mDNSResponder\n"
                                                    "Result: DNS cache flushed\n"
                                                    "Verification (example.com): 93.184.216.34"));
}

TEST_F(DnsFlushTest, CommandOutputJoinsTrimmedStreamsStandardOutputFirst)
{
    // Real programs under absolute paths, so the fakes play no part. The command line is joined
    // with plain spaces and no quoting: it is text to show, not something to paste into a shell.
    const CommandRunResult both =
        test::runTask(runToolCommand(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo ' out '; echo ' err ' >&2; exit 2")}));
    EXPECT_FALSE(both.ok);
    EXPECT_EQ(both.commandLine, QStringLiteral("/bin/sh -c echo ' out '; echo ' err ' >&2; exit 2"));
    // Each stream is trimmed by itself before a newline joins them: " out " and " err " become
    // "out" and "err".
    EXPECT_EQ(both.output, QStringLiteral("out\nerr"));
    const CommandRunResult quiet = test::runTask(runToolCommand(QStringLiteral("/bin/true"), {}));
    EXPECT_TRUE(quiet.ok);
    EXPECT_EQ(quiet.commandLine, QStringLiteral("/bin/true"));
    // With both streams empty not even the joining newline is left.
    EXPECT_EQ(quiet.output, QString());
}

} // namespace
} // namespace solvane::tools
