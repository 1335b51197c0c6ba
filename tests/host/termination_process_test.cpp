/*
 * Checks across real processes that the user's proxy settings come back however the client ends:
 * by disconnecting, quitting, a termination signal, or a kill followed by the next start. A
 * take-over writes an owned record to the data root and points the fake system settings at our
 * port. Another process or object then has to restore from that record alone. The helper program
 * plays the host or the client that takes over, and some tests start the application itself. A
 * parameterized suite crosses kinds of desktop settings with ways of ending, and the last tests
 * send signals while a restore is still running.
 */
#include "connection/desktop_proxy_state_file.h"
#include "connection/system_proxy_manager.h"
#include "engine/rust_core.h"
#include "host/proxy_state_restorer.h"
#include "platform/gsettings_proxy_backend.h"
#include "support/fake_system_commands.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <csignal>
#include <memory>
#include <ostream>
#include <tuple>

using namespace solvane;
using connection::DesktopProxyStateFile;
using Service = test::FakeSystemCommands::Service;

namespace {

constexpr int kPort = 21080;

// Three starting points that restore differently: a proxy in use, one with an address but switched
// off, and one never set up.
const std::vector<Service> kUserServices = {
    {"Wi-Fi", true, "10.0.0.2", 1080},
    {"Ethernet", false, "10.0.0.3", 1081},
    {"Thunderbolt Bridge", false, "", 0},
};
// The never-configured service keeps our server entry but is switched off.
const std::vector<Service> kGivenBack = {kUserServices[0], kUserServices[1],
                                         {"Thunderbolt Bridge", false, "127.0.0.1", kPort}};
// A take-over switches on even the services that the user had off, so the address alone would not
// be enough to undo it; the record must hold the enabled flag of each service as well.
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
        // The child gets this process's environment plus the test's data root, so both sides read
        // and write the same record file. The offscreen platform lets it start without a display.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("SOLVANE_DATA_ROOT", root());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process->setProcessEnvironment(environment);
        process->start(program, arguments);
        // A fatal assertion cannot be used in a function that returns a value, so a failed start
        // is reported here and the process is handed back all the same.
        EXPECT_TRUE(process->waitForStarted(5000));
        return process;
    }

    std::unique_ptr<QProcess> startHelper(const QStringList &arguments)
    {
        // Returns only after the helper's ready line, so a signal sent next does not arrive during
        // its setup. The wait also ends if the helper dies, and the line is consumed here, so a
        // later readAll sees only what follows it.
        auto process = start(HOST_TEST_HELPER, arguments);
        // Taking over runs the fake networksetup once per service and call; on a busy
        // machine under the sanitizers that can outlast the usual wait.
        EXPECT_TRUE(test::waitUntil([&] { return process->canReadLine() || process->state() != QProcess::Running; },
                                    std::chrono::seconds(60)));
        EXPECT_EQ(process->readLine(), "ready\n");
        return process;
    }

    static void takeOverHere()
    {
        // The take-over happens in the test process, so a host helper started afterwards has to
        // restore a record that it did not write.
        platform::NetworksetupBackend backend(test::FakeSystemCommands::executable("networksetup"));
        connection::SystemProxyManager manager(&backend);
        test::runTask(manager.setSystemRoute(true, kPort));
    }

    static bool ownedRecordExists()
    {
        const auto state = DesktopProxyStateFile::load();
        // No record and a record without the flag both count as not owned.
        return state && state->value("owned", false);
    }

    // The application itself, found by the ready line it writes once the host
    // has installed the restore; on Linux its host uses the desktop's proxy
    // settings through gsettings, the fake one here.
    std::unique_ptr<QProcess> startSolvane()
    {
        const QByteArray kReadyLine = "[Main]";
        auto process = start(QStringLiteral(SOLVANE_BIN_DIR "/Solvane"), {});
        QByteArray log;
        EXPECT_TRUE(test::waitUntil([&] {
            // The output is gathered over the turns of the wait, because one read may end in the
            // middle of the marker.
            log += process->readAllStandardError();
            return log.contains(kReadyLine) || process->state() != QProcess::Running;
        }, std::chrono::seconds(30)));
        return process;
    }

    void takeOverDesktop()
    {
        platform::GsettingsProxyBackend backend(gsettings);
        connection::SystemProxyManager manager(&backend);
        test::runTask(manager.setSystemRoute(true, kPort));
    }

    void expectDesktopTakenOver() const
    {
        const auto desktop = fake.state("gsettings");
        // Settings are compared in the form gsettings prints: strings keep their single quotes,
        // while the port is a bare number.
        EXPECT_EQ(desktop["org.gnome.system.proxy"]["mode"], "'manual'");
        EXPECT_EQ(desktop["org.gnome.system.proxy.socks"]["host"], "'127.0.0.1'");
        EXPECT_EQ(desktop["org.gnome.system.proxy.socks"]["port"], std::to_string(kPort));
    }

    // The fake gsettings calls made slow by gsettings.delay.json that still run.
    std::vector<qint64> slowGsettingsStillRunning() const
    {
        std::vector<qint64> running;
        QFile pids(QDir(fake.stateDir()).filePath("gsettings.pids"));
        if (!pids.open(QIODevice::ReadOnly))
            return running;
        for (const QByteArray &line : pids.readAll().split('\n')) {
            // In a stat line the state letter follows the command name in parentheses. A line such
            // as "412 (name) Z 1" therefore matches the pattern and is left out, while one with S
            // after the name counts as running.
            QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(line.trimmed())));
            // Gone, or a zombie nobody has reaped yet: not running.
            if (!line.trimmed().isEmpty() && stat.open(QIODevice::ReadOnly)
                && !QRegularExpression(R"(\) [ZX] )").match(QString::fromLatin1(stat.readAll())).hasMatch())
                running.push_back(line.trimmed().toLongLong());
        }
        return running;
    }

    bool gsettingsCalled(const std::string &prefix) const
    {
        const auto calls = fake.calls("gsettings");
        // With a start position of 0, rfind can only match at the beginning of the call, so "set "
        // does not match a "get" call whose arguments happen to contain it.
        return std::any_of(calls.begin(), calls.end(),
                           [&](const std::string &call) { return call.rfind(prefix, 0) == 0; });
    }

    test::FakeSystemCommands fake;
    const QString networksetup = test::FakeSystemCommands::executable("networksetup");
    const QString gsettings = test::FakeSystemCommands::executable("gsettings");
};

TEST_F(TerminationProcessTest, KilledAfterTakeOverLeavesRecordThatGivesEverythingBack)
{
    // Both restorers must reach the same result from the same record. Each builds its own backend
    // and works in a process that did not do the take-over, so nothing but the file can tell it
    // what to give back.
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
        // The round before leaves our server in Thunderbolt Bridge, so the user's settings are put
        // back before the next take-over records them.
        fake.setServices(kUserServices);
        auto process = startHelper({"take-over", networksetup, QString::number(kPort)});
        EXPECT_EQ(fake.services(), kTakenOver);
        ::kill(pid_t(process->processId()), SIGKILL);
        ASSERT_TRUE(process->waitForFinished(10000));
        // SIGKILL cannot be caught, so the helper had no chance to restore anything, and the
        // record must have been written before it was killed.
        EXPECT_EQ(process->exitStatus(), QProcess::CrashExit);
        ASSERT_TRUE(ownedRecordExists());

        restorer.restore();
        // The result is not quite the user's settings: an empty recorded server is not written
        // back, so Thunderbolt Bridge is only switched off.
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
        // A normal exit with code 0 shows that the signal was turned into an orderly shutdown; its
        // default action would show as a crash exit.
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
    // The order of the two lines matters: the caller must have its reply before the process ends.
    EXPECT_EQ(process->readAll(), "reply success\nexited\n");
    EXPECT_EQ(fake.services(), kGivenBack);
    EXPECT_FALSE(QFile::exists(DesktopProxyStateFile::path()));
}

TEST_F(TerminationProcessTest, SolvaneRestoresOnSigterm)
{
    fake.setState("gsettings", {{"org.gnome.system.proxy", {{"mode", "'manual'"}}},
                                {"org.gnome.system.proxy.socks", {{"host", "'proxy.lan'"}, {"port", "1080"}}}});
    takeOverDesktop();
    // Without this check the test could pass with a take-over that never changed anything, as the
    // settings expected at the end are those from the start.
    ASSERT_EQ(fake.state("gsettings")["org.gnome.system.proxy.socks"]["host"], "'127.0.0.1'");

    auto process = startSolvane();
    ::kill(pid_t(process->processId()), SIGTERM);
    ASSERT_TRUE(process->waitForFinished(20000));
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(fake.state("gsettings")["org.gnome.system.proxy.socks"]["host"], "'proxy.lan'");
    EXPECT_EQ(fake.state("gsettings")["org.gnome.system.proxy.socks"]["port"], "1080");
    EXPECT_FALSE(QFile::exists(DesktopProxyStateFile::path()));
}

// Desktop settings of users who had set up their proxies in different ways.
// Keys the client never touches are there too, to show they stay as they were.
util::Json desktopSettings(const char *mode, const char *autoconfigUrl, const char *socksHost, const char *socksPort,
                           const char *httpHost, const char *httpPort)
{
    // Callers pass the values as gsettings prints them, so strings bring their own single quotes
    // and ports do not.
    return {{"org.gnome.system.proxy", {{"mode", mode}, {"autoconfig-url", autoconfigUrl}}},
            {"org.gnome.system.proxy.socks", {{"host", socksHost}, {"port", socksPort}}},
            {"org.gnome.system.proxy.http", {{"host", httpHost}, {"port", httpPort}}}};
}

const util::Json kManualHttpOnly = desktopSettings("'manual'", "''", "''", "0", "'proxy.lan'", "3128");

// The label becomes part of the test name, so it must be unique and hold only letters, digits and
// underscores.
struct DesktopUser {
    const char *label;
    util::Json settings;
};

// Each user stresses another part of the restore. ManualHttpOnly, for one, already has the mode
// 'manual' with an empty SOCKS host, so putting back the mode alone would leave our address in
// place; AutoPac needs its mode back while its script address stays.
const DesktopUser kDesktopUsers[] = {
    {"None", desktopSettings("'none'", "''", "''", "0", "''", "8080")},
    {"ManualHttpOnly", kManualHttpOnly},
    {"ManualOwnSocks", desktopSettings("'manual'", "''", "'socks.lan'", "1080", "''", "8080")},
    {"AutoPac", desktopSettings("'auto'", "'http://wpad.lan/proxy.pac'", "''", "0", "''", "8080")},
};

enum class End { Disconnect, Quit, SigtermToSolvane, SigkillThenNextStart };

const char *label(End end)
{
    switch (end) {
    case End::Disconnect:
        return "Disconnect";
    case End::Quit:
        return "Quit";
    case End::SigtermToSolvane:
        return "SigtermToSolvane";
    case End::SigkillThenNextStart:
        return "SigkillThenNextStart";
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new way of ending lacks a label.
    return "";
}

// GoogleTest finds these printers by argument-dependent lookup, so they must stay in the namespace
// of the types they print.
void PrintTo(const DesktopUser &user, std::ostream *out) { *out << user.label; }
void PrintTo(End end, std::ostream *out) { *out << label(end); }

class DesktopProxyRestoreMatrix : public TerminationProcessTest,
                                  public ::testing::WithParamInterface<std::tuple<DesktopUser, End>> {
protected:
    // Takes over the desktop, proves it with expectDesktopTakenOver and ends the session in the
    // given way. A fatal failure leaves only this function, so the test body still goes on to
    // compare the settings.
    void endTheSession(End end)
    {
        platform::GsettingsProxyBackend backend(gsettings);
        connection::SystemProxyManager manager(&backend);
        switch (end) {
        case End::Disconnect: {
            test::runTask(manager.setSystemRoute(true, kPort));
            expectDesktopTakenOver();
            // The only ending in which the manager that took over also gives back; the others
            // leave that to another process or, after the kill, to a manager that took nothing
            // over.
            test::runTask(manager.setSystemRoute(false, kPort));
            return;
        }
        case End::Quit: {
            test::runTask(manager.setSystemRoute(true, kPort));
            expectDesktopTakenOver();
            auto process = startHelper({"host", gsettings});
            process->write("terminateApp\n");
            ASSERT_TRUE(process->waitForFinished(20000));
            EXPECT_EQ(process->readAll(), "reply success\nexited\n");
            return;
        }
        case End::SigtermToSolvane: {
            test::runTask(manager.setSystemRoute(true, kPort));
            expectDesktopTakenOver();
            auto process = startSolvane();
            ::kill(pid_t(process->processId()), SIGTERM);
            ASSERT_TRUE(process->waitForFinished(20000));
            EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
            return;
        }
        case End::SigkillThenNextStart: {
            // Here the child takes over, not this process, so that the kill hits the one whose
            // settings are in force.
            auto process = startHelper({"take-over", gsettings, QString::number(kPort)});
            expectDesktopTakenOver();
            ::kill(pid_t(process->processId()), SIGKILL);
            ASSERT_TRUE(process->waitForFinished(10000));
            ASSERT_TRUE(ownedRecordExists());
            // The next start: the core gives back what an earlier run left owned.
            engine::RustFfiBindings bindings;
            // The core works through this function's manager, which has taken nothing over in this
            // case, so what it gives back can only come from the record.
            engine::RustCore core(bindings);
            core.setSystemRoute(&manager);
            test::runTask(core.recoverDesktopProxy());
            return;
        }
        }
    }
};

TEST_P(DesktopProxyRestoreMatrix, GivesTheDesktopSettingsBackExactly)
{
    const auto &[user, end] = GetParam();
    fake.setState("gsettings", user.settings);
    endTheSession(end);

    util::Json after = fake.state("gsettings");
    // The values are compared key by key for a readable trace, and the sizes then catch what that
    // misses: a key or schema that the client added and left behind.
    for (const auto &[schema, keys] : user.settings.items()) {
        for (const auto &[key, value] : keys.items()) {
            SCOPED_TRACE(schema + " " + key);
            EXPECT_EQ(after[schema][key], value);
        }
        EXPECT_EQ(after[schema].size(), keys.size());
    }
    EXPECT_EQ(after.size(), user.settings.size());
    EXPECT_FALSE(QFile::exists(DesktopProxyStateFile::path()));
}

// Four users times four endings give sixteen tests, with names such as AutoPac_Quit.
INSTANTIATE_TEST_SUITE_P(UserStateTimesEnd, DesktopProxyRestoreMatrix,
                         ::testing::Combine(::testing::ValuesIn(kDesktopUsers),
                                            ::testing::Values(End::Disconnect, End::Quit, End::SigtermToSolvane,
                                                              End::SigkillThenNextStart)),
                         [](const auto &info) {
                             const DesktopUser &user = std::get<0>(info.param);
                             return std::string(user.label) + "_" + label(std::get<1>(info.param));
                         });

TEST_F(TerminationProcessTest, RepeatedSignalsLetTheRestoreFinish)
{
    fake.setState("gsettings", kManualHttpOnly);
    takeOverDesktop();
    fake.setState("gsettings.delay", {{"set", 0.3}});
    // Drops the calls of the take-over, so the "set " that the test waits for can only come from
    // the host's restore.
    fake.clearCalls();
    auto process = startHelper({"host", gsettings});
    ::kill(pid_t(process->processId()), SIGTERM);
    // The first slowed set call shows that the restore is under way; only then do further signals
    // test whether it is allowed to finish.
    ASSERT_TRUE(test::waitUntil([&] { return gsettingsCalled("set "); }));
    ::kill(pid_t(process->processId()), SIGTERM);
    ::kill(pid_t(process->processId()), SIGINT);

    ASSERT_TRUE(process->waitForFinished(30000));
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process->readAll(), "exited\n");
    EXPECT_EQ(fake.state("gsettings"), kManualHttpOnly);
    EXPECT_FALSE(QFile::exists(DesktopProxyStateFile::path()));
    EXPECT_TRUE(slowGsettingsStillRunning().empty());
}

// Should the restore hang for longer than the grace that a repeated signal
// gives it, the process ends, but takes its gsettings call along; the record
// stays for the next start.
TEST_F(TerminationProcessTest, HungRestoreEndsAfterTheGraceWithoutLeavingAChild)
{
    fake.setState("gsettings", kManualHttpOnly);
    takeOverDesktop();
    // This delay outlasts the 30 seconds the test waits for the process, so the process cannot end
    // in time by completing its restore.
    fake.setState("gsettings.delay", {{"set", 120}});
    fake.clearCalls();
    auto process = startHelper({"host", gsettings, "300"});
    ::kill(pid_t(process->processId()), SIGTERM);
    ASSERT_TRUE(test::waitUntil([&] { return gsettingsCalled("set "); }));
    ::kill(pid_t(process->processId()), SIGTERM);

    ASSERT_TRUE(process->waitForFinished(30000));
    // Unlike the test above, the process does not leave in an orderly way: the grace runs out and
    // it ends as if by a signal.
    EXPECT_EQ(process->exitStatus(), QProcess::CrashExit);
    // The gsettings call may vanish a moment after its parent, so its end is waited for instead of
    // checked once.
    EXPECT_TRUE(test::waitUntil([&] { return slowGsettingsStillRunning().empty(); }));
    EXPECT_TRUE(ownedRecordExists());
}

} // namespace
