/*
 * Checks which command lines the networksetup backend hands to its process runner, without
 * starting a process. A fake runner turns each request into one line of text and answers with a
 * default result. The test sends each command through both the awaited and the blocking form, then
 * compares the recorded lines in order.
 */
#include "platform/system_proxy_backend.h"
#include "support/test_env.h"

using namespace solvane;
using platform::SystemProxyCommand;

namespace {

// Remembers what it was asked to run.
class RecordingRunner : public platform::ProcessRunner {
public:
    QCoro::Task<platform::ProcessResult> run(QString program, QStringList arguments,
                                             std::chrono::milliseconds timeout) override
    {
        co_return record(program, arguments, timeout);
    }

    platform::ProcessResult runBlocking(const QString &program, const QStringList &arguments,
                                        std::chrono::milliseconds timeout) override
    {
        return record(program, arguments, timeout);
    }

    QStringList calls;

private:
    platform::ProcessResult record(const QString &program, const QStringList &arguments,
                                   std::chrono::milliseconds timeout)
    {
        // Joining with '|' keeps argument boundaries visible: "USB 10/100 LAN" must arrive as one
        // argument, which a space as separator would not show. The last field is the time limit in
        // milliseconds, 10000 for ten seconds.
        calls.append(program + ' ' + arguments.join('|') + ' ' + QString::number(timeout.count()));
        return {};
    }
};

TEST(SystemProxyBackendTest, NetworksetupCommandLinesWithTimeLimit)
{
    RecordingRunner runner;
    platform::NetworksetupBackend backend(QStringLiteral("/usr/sbin/networksetup"), &runner);
    const SystemProxyCommand commands[] = {
        SystemProxyCommand::listServices(),
        SystemProxyCommand::readSocksProxy("USB 10/100 LAN"),
        SystemProxyCommand::setSocksProxy("Wi-Fi", "127.0.0.1", 21080),
        SystemProxyCommand::setSocksProxyState("Wi-Fi", true),
        SystemProxyCommand::setSocksProxyState("Wi-Fi", false),
        // networksetup keeps a switch per proxy kind: a desktop's mode becomes the SOCKS switch.
        SystemProxyCommand::setProxyMode("Wi-Fi", "manual", ""),
        SystemProxyCommand::setProxyMode("Wi-Fi", "auto", "http://wpad.lan/proxy.pac"),
    };
    for (const auto &command : commands) {
        // Both forms run before the next command, so command i is expected at calls[2 * i] from
        // run and at calls[2 * i + 1] from runBlocking.
        test::runTask(backend.run(command));
        backend.runBlocking(command);
    }
    const QStringList expected = {
        "/usr/sbin/networksetup -listallnetworkservices 10000",
        "/usr/sbin/networksetup -getsocksfirewallproxy|USB 10/100 LAN 10000",
        "/usr/sbin/networksetup -setsocksfirewallproxy|Wi-Fi|127.0.0.1|21080 10000",
        "/usr/sbin/networksetup -setsocksfirewallproxystate|Wi-Fi|on 10000",
        "/usr/sbin/networksetup -setsocksfirewallproxystate|Wi-Fi|off 10000",
        "/usr/sbin/networksetup -setsocksfirewallproxystate|Wi-Fi|on 10000",
        "/usr/sbin/networksetup -setsocksfirewallproxystate|Wi-Fi|off 10000",
    };
    // Must stop the test on a mismatch: the loop below reads up to index 13 for seven commands,
    // past the end of a shorter list.
    ASSERT_EQ(runner.calls.size(), 2 * expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(runner.calls[2 * i], expected[i]);
        EXPECT_EQ(runner.calls[2 * i + 1], expected[i]);
    }
}

} // namespace
