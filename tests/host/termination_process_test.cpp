#include "connection/desktop_proxy_state_file.h"
#include "connection/system_proxy_manager.h"
#include "host/proxy_state_restorer.h"
#include "platform/gsettings_proxy_backend.h"
#include "support/fake_system_commands.h"
#include "support/test_env.h"

#include <QFile>
#include <QProcess>

#include <csignal>
#include <memory>

using namespace solvane;
using connection::DesktopProxyStateFile;
using Service = test::FakeSystemCommands::Service;

namespace {

constexpr int kPort = 21080;

const std::vector<Service> kUserServices = {
    {"Wi-Fi", true, "10.0.0.2", 1080},
    {"Ethernet", false, "10.0.0.3", 1081},
    {"Thunderbolt Bridge", false, "", 0},
};
// The never-configured service keeps our server entry but is switched off.
const std::vector<Service> kGivenBack = {kUserServices[0], kUserServices[1],
                                         {"Thunderbolt Bridge", false, "127.0.0.1", kPort}};
const std::vector<Service> kTakenOver = {
    {"Wi-Fi", true, "127.0.0.1", kPort},
    {"Ethernet", true, "127.0.0.1", kPort},
    {"Thunderbolt Bridge", true, "127.0.0.1", kPort},
};

class TerminationProcessTest : public test::IsolatedEnvironment {
protected:
    void SetUp() override
    {
        IsolatedEnvironment::SetUp();
        fake.setServices(kUserServices);
    }

    std::unique_ptr<QProcess> start(const QString &program, const QStringList &arguments)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("SOLVANE_DATA_ROOT", root());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process->setProcessEnvironment(environment);
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted(5000));
        return process;
    }

    std::unique_ptr<QProcess> startHelper(const QStringList &arguments)
    {
        auto process = start(HOST_TEST_HELPER, arguments);
        EXPECT_TRUE(test::waitUntil([&] { return process->canReadLine() || process->state() != QProcess::Running; }));
        EXPECT_EQ(process->readLine(), "ready\n");
        return process;
    }

    static void takeOverHere()
    {
        platform::NetworksetupBackend backend(test::FakeSystemCommands::executable("networksetup"));
        connection::SystemProxyManager manager(&backend);
        test::runTask(manager.setSystemRoute(true, kPort));
    }

    static bool ownedRecordExists()
    {
        const auto state = DesktopProxyStateFile::load();
        return state && state->value("owned", false);
    }

    test::FakeSystemCommands fake;
    const QString networksetup = test::FakeSystemCommands::executable("networksetup");
};

TEST_F(TerminationProcessTest, KilledAfterTakeOverLeavesRecordThatGivesEverythingBack)
{
    const struct {
        const char *name;
        std::function<void()> restore;
    } restorers[] = {
        {"restore at the next start", [&] {
             platform::NetworksetupBackend backend(networksetup);
             connection::SystemProxyManager manager(&backend);
             EXPECT_TRUE(test::runTask(manager.restoreSystemProxy(kPort)));
         }},
        {"host's restore at termination", [&] {
             platform::NetworksetupBackend backend(networksetup);
             host::ProxyStateRestorer(backend, DesktopProxyStateFile::path()).restoreOwnedSocksProxyStateIfNeeded();
         }},
    };
    for (const auto &restorer : restorers) {
        SCOPED_TRACE(restorer.name);
        fake.setServices(kUserServices);
        auto process = startHelper({"take-over", networksetup, QString::number(kPort)});
        EXPECT_EQ(fake.services(), kTakenOver);
        ::kill(pid_t(process->processId()), SIGKILL);
        ASSERT_TRUE(process->waitForFinished(10000));
        EXPECT_EQ(process->exitStatus(), QProcess::CrashExit);
        ASSERT_TRUE(ownedRecordExists());

        restorer.restore();
        EXPECT_EQ(fake.services(), kGivenBack);
        EXPECT_FALSE(QFile::exists(DesktopProxyStateFile::path()));
    }
}

TEST_F(TerminationProcessTest, TerminationSignalRestoresBeforeExit)
{
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        fake.setServices(kUserServices);
        takeOverHere();
        auto process = startHelper({"host", networksetup});
        ::kill(pid_t(process->processId()), signalNumber);
        ASSERT_TRUE(process->waitForFinished(20000));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0);
        EXPECT_EQ(process->readAll(), "exited\n");
        EXPECT_EQ(fake.services(), kGivenBack);
        EXPECT_FALSE(QFile::exists(DesktopProxyStateFile::path()));
    }
}

TEST_F(TerminationProcessTest, TerminateAppRepliesThenRestoresAndExits)
{
    takeOverHere();
    auto process = startHelper({"host", networksetup});
    process->write("terminateApp\n");
    ASSERT_TRUE(process->waitForFinished(20000));
    EXPECT_EQ(process->exitCode(), 0);
    EXPECT_EQ(process->readAll(), "reply success\nexited\n");
    EXPECT_EQ(fake.services(), kGivenBack);
    EXPECT_FALSE(QFile::exists(DesktopProxyStateFile::path()));
}

// The application itself: on Linux its host uses the desktop's proxy settings
// through gsettings, the fake one here. The host installs the restore before
// the first "[Main]" line is written.
TEST_F(TerminationProcessTest, SolvaneRestoresOnSigterm)
{
    const QByteArray kReadyLine = "[Main]";
    fake.setState("gsettings", {{"org.gnome.system.proxy", {{"mode", "'manual'"}}},
                                {"org.gnome.system.proxy.socks", {{"host", "'proxy.lan'"}, {"port", "1080"}}}});
    platform::GsettingsProxyBackend backend(test::FakeSystemCommands::executable("gsettings"));
    connection::SystemProxyManager manager(&backend);
    test::runTask(manager.setSystemRoute(true, kPort));
    ASSERT_EQ(fake.state("gsettings")["org.gnome.system.proxy.socks"]["host"], "'127.0.0.1'");

    auto process = start(QStringLiteral(SOLVANE_BIN_DIR "/Solvane"), {});
    QByteArray log;
    ASSERT_TRUE(test::waitUntil([&] {
        log += process->readAllStandardError();
        return log.contains(kReadyLine) || process->state() != QProcess::Running;
    }, std::chrono::seconds(30)));
    ::kill(pid_t(process->processId()), SIGTERM);
    ASSERT_TRUE(process->waitForFinished(20000));
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(fake.state("gsettings")["org.gnome.system.proxy.socks"]["host"], "'proxy.lan'");
    EXPECT_EQ(fake.state("gsettings")["org.gnome.system.proxy.socks"]["port"], "1080");
    EXPECT_FALSE(QFile::exists(DesktopProxyStateFile::path()));
}

} // namespace
