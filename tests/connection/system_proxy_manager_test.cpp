/*
 * Runs SystemProxyManager through take-over and give-back against a fake networksetup, then checks
 * the fake's services, the commands it logged and the state file. Taking over first records the
 * user's SOCKS settings in that file and only then points the enabled services at 127.0.0.1.
 * Giving back reads the record, writes the old settings and drops the file once that has worked.
 * Without a file two legacy preference keys decide, and without those only entries on the given
 * local port are switched off. The tests set the services before the manager runs, because what it
 * records and changes depends on them.
 */
#include "connection/desktop_proxy_state_file.h"
#include "connection/system_proxy_manager.h"
#include "platform/system_proxy_backend.h"
#include "support/fake_system_commands.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

using namespace solvane;
using connection::DesktopProxyStateFile;
using connection::SystemProxyManager;
using Service = test::FakeSystemCommands::Service;
using util::Json;

namespace {

// Has to sit at the lower edge of the ports the manager takes for the core's: the left-over test
// expects 21079 to count as the user's and 21093 as the core's.
constexpr int kPort = 21080;

// The fields are name, proxy enabled, server, port and, last, whether the service itself is
// disabled. Tests address these entries by index, so their order matters.
const std::vector<Service> kUserServices = {
    {"Wi-Fi", false, "", 0},                      // never configured
    {"Ethernet", true, "10.0.0.2", 1080},         // the user's own SOCKS proxy
    {"Bluetooth PAN", true, "10.9.9.9", 9, true}, // disabled: never recorded nor touched
};

class SystemProxyManagerTest : public test::IsolatedEnvironment {
protected:
    void SetUp() override
    {
        IsolatedEnvironment::SetUp();
        // The manager isn't handed a backend; it finds this one through the global instance, so it
        // must be set before a test body runs.
        platform::SystemProxyBackend::setInstance(&m_backend);
    }

    void TearDown() override
    {
        // The global points at a member of this fixture and would dangle once the fixture is
        // destroyed, so it is reset here, before the base class tears down.
        platform::SystemProxyBackend::setInstance(nullptr);
        IsolatedEnvironment::TearDown();
    }

    static void writeStateFile(const QByteArray &bytes)
    {
        // Opening for writing truncates, so a second call replaces the earlier content. The file
        // is closed, and its bytes flushed, when this helper returns. A failed ASSERT leaves only
        // the helper, not the calling test.
        QFile file(DesktopProxyStateFile::path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    static bool stateFileExists() { return QFile::exists(DesktopProxyStateFile::path()); }

    bool anyCallMentions(const std::string &text) const
    {
        // The log holds one line per call with its arguments joined by spaces, so a plain
        // substring search finds a service name or the start of an option.
        const auto calls = fake.calls("networksetup");
        return std::any_of(calls.begin(), calls.end(), [&](const std::string &call) { return call.find(text) != std::string::npos; });
    }

    test::FakeSystemCommands fake;
    // A bare name, as the application runs it: found on PATH, where the fake comes first.
    platform::NetworksetupBackend m_backend{QStringLiteral("networksetup")};
    SystemProxyManager manager;
};

TEST_F(SystemProxyManagerTest, TakeOverRecordsEveryServiceThenGivesItBack)
{
    fake.setServices(kUserServices);
    test::runTask(manager.setSystemRoute(true, kPort));

    const auto state = DesktopProxyStateFile::load();
    ASSERT_TRUE(state);
    std::vector<std::string> keys;
    for (auto it = state->begin(); it != state->end(); ++it)
        keys.push_back(it.key());
    // The expected order isn't alphabetical, so this also relies on Json keeping its keys in the
    // order they were inserted.
    EXPECT_EQ(keys, (std::vector<std::string>{"platform", "owned", "sessionId", "socksPort", "savedAt", "services"}));
    EXPECT_EQ(state->at("platform"), "macos");
    EXPECT_EQ(state->at("owned"), true);
    EXPECT_EQ(state->at("socksPort"), kPort);
    const QString sessionId = util::fromStd(state->at("sessionId").get<std::string>());
    // The session id starts with the process id and an underscore; the rest is left open because
    // it differs between runs.
    EXPECT_TRUE(sessionId.startsWith(QString::number(QCoreApplication::applicationPid()) + "_")) << sessionId.toStdString();
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$")
                    .match(util::fromStd(state->at("savedAt").get<std::string>()))
                    .hasMatch());
    // Wi-Fi is recorded although it was never configured, with an empty server and port 0, so that
    // giving back knows to switch it off. The disabled service has no entry.
    EXPECT_EQ(state->at("services"), Json::parse(R"([
        {"service": "Wi-Fi", "enabled": false, "server": "", "port": 0},
        {"service": "Ethernet", "enabled": true, "server": "10.0.0.2", "port": 1080}])"));

    EXPECT_EQ(fake.services(), (std::vector<Service>{{"Wi-Fi", true, "127.0.0.1", kPort},
                                                     {"Ethernet", true, "127.0.0.1", kPort},
                                                     kUserServices[2]}));
    EXPECT_FALSE(anyCallMentions("Bluetooth PAN"));

    // Forgets the take-over's commands, so the exact comparison below covers the give-back alone.
    // It also shows that a successful restore neither lists nor queries the services.
    fake.clearCalls();
    test::runTask(manager.setSystemRoute(false, kPort));
    // The never-configured service is only switched off; the other gets its own proxy back.
    EXPECT_EQ(fake.calls("networksetup"), (std::vector<std::string>{
                                              "-setsocksfirewallproxystate Wi-Fi off",
                                              "-setsocksfirewallproxy Ethernet 10.0.0.2 1080",
                                              "-setsocksfirewallproxystate Ethernet on",
                                          }));
    // Wi-Fi had no earlier server to write back, so our address stays in its fields, but switched
    // off.
    EXPECT_EQ(fake.services(), (std::vector<Service>{{"Wi-Fi", false, "127.0.0.1", kPort},
                                                     kUserServices[1],
                                                     kUserServices[2]}));
    EXPECT_FALSE(stateFileExists());
}

TEST_F(SystemProxyManagerTest, NoServiceAtAllFallsBackAndClearsOwnership)
{
    fake.setServices({});
    // Taking over with nothing to take still writes a record, with an empty services array.
    test::runTask(manager.setSystemRoute(true, kPort));
    const auto state = DesktopProxyStateFile::load();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->at("services"), Json::array());

    // The record cannot be restored ("Missing macOS SOCKS proxy services in
    // snapshot"): our entries are switched off and the record is dropped.
    EXPECT_TRUE(test::runTask(manager.restoreSystemProxy(kPort)));
    EXPECT_FALSE(stateFileExists());
    // The last command is the listing: the fallback looked for entries of ours and had none to
    // switch off.
    EXPECT_EQ(fake.calls("networksetup").back(), "-listallnetworkservices");
}

TEST_F(SystemProxyManagerTest, DisconnectWithoutRecordSwitchesOffOnlyOurPort)
{
    // Host and port must both match before an entry is switched off. The second entry fails on the
    // port (3000, not 21080) and the third on the host.
    const std::vector<Service> services = {
        {"Ours", true, "127.0.0.1", kPort},
        {"Other local port", true, "127.0.0.1", 3000},
        {"Remote", true, "10.0.0.2", kPort},
    };
    fake.setServices(services);
    test::runTask(manager.setSystemRoute(false, kPort));
    EXPECT_EQ(fake.services(),
              (std::vector<Service>{{"Ours", false, "127.0.0.1", kPort}, services[1], services[2]}));
}

TEST_F(SystemProxyManagerTest, LegacyPreferenceKeysDecideWithoutStateFile)
{
    const std::vector<Service> services = {
        {"Ours", true, "127.0.0.1", kPort},
        {"Other local port", true, "127.0.0.1", 3000},
    };
    struct Case {
        const char *name;
        const char *owner;
        const char *snapshot; // nullptr: key absent
        std::vector<Service> expected;
        bool throws;
    };
    // The port is accepted as text or as a number, in the owner ("21080") and in the snapshot
    // ("1081" becomes 1081). An absent snapshot and an empty one act alike, while a broken one
    // throws and leaves the services as they were. A restored snapshot touches only the services
    // it names, so the second one keeps port 3000.
    const Case cases[] = {
        {"owner only: our entries off by socksPort text", R"({"platform":"macos","socksPort":"21080"})", nullptr,
         {{"Ours", false, "127.0.0.1", kPort}, services[1]}, false},
        {"empty snapshot: the owner decides", R"({"platform":"macos","socksPort":21080})", "",
         {{"Ours", false, "127.0.0.1", kPort}, services[1]}, false},
        {"state-file snapshot restored", R"({"platform":"macos","socksPort":21080})",
         R"({"platform":"macos","owned":true,"services":[{"service":"Ours","enabled":true,"server":"10.1.1.1","port":"1081"}]})",
         {{"Ours", true, "10.1.1.1", 1081}, services[1]}, false},
        {"invalid snapshot fails", R"({"platform":"macos","socksPort":21080})", "{broken", services, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake.setServices(services);
        preferences().setString(SystemProxyManager::kLegacyOwnerKey, c.owner);
        // An absent key is not the same as an empty string, so nullptr writes nothing. No snapshot
        // is left from the case before, since the end of the loop checks that both keys are gone.
        if (c.snapshot)
            preferences().setString(SystemProxyManager::kLegacySnapshotKey, c.snapshot);
        bool threw = false;
        try {
            // When the restore throws, this expectation is never evaluated; the flag then carries
            // the outcome to the check after the catch.
            EXPECT_TRUE(test::runTask(manager.restoreSystemProxy(kPort)));
        } catch (const std::exception &) {
            threw = true;
        }
        EXPECT_EQ(threw, c.throws);
        EXPECT_EQ(fake.services(), c.expected);
        // Both keys go even when the snapshot is invalid, so a broken one can't make later
        // restores fail again.
        EXPECT_FALSE(preferences().contains(SystemProxyManager::kLegacyOwnerKey));
        EXPECT_FALSE(preferences().contains(SystemProxyManager::kLegacySnapshotKey));
    }
}

TEST_F(SystemProxyManagerTest, RecordNotOwnedIsLeftAlone)
{
    fake.setServices({{"Ours", true, "127.0.0.1", kPort}});
    const QByteArray record = R"({"platform":"macos","owned":false,"socksPort":21080,"services":[]})";
    writeStateFile(record);
    // False means there was nothing of ours to give back. No networksetup command runs at all, not
    // even a listing.
    EXPECT_FALSE(test::runTask(manager.restoreSystemProxy(kPort)));
    EXPECT_TRUE(fake.calls("networksetup").empty());
    QFile file(DesktopProxyStateFile::path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared byte for byte, which also rules out that the record was parsed and written again
    // with the same meaning.
    EXPECT_EQ(file.readAll(), record);
}

TEST_F(SystemProxyManagerTest, FailedRestoreCommandKeepsRecordForNextAttempt)
{
    fake.setServices(kUserServices);
    test::runTask(manager.setSystemRoute(true, kPort));

    // Fails only the command that sets Ethernet's server. The longer "-setsocksfirewallproxystate"
    // still works, which is how the entry can be switched off below.
    fake.failNetworksetup({{"-setsocksfirewallproxy", "Ethernet"}});
    // A failed restore doesn't throw from here; the record left on disk is the sign that work
    // remains.
    test::runTask(manager.setSystemRoute(false, kPort));
    // Our entry is switched off in the meantime, and the record stays.
    EXPECT_EQ(fake.services()[1], (Service{"Ethernet", false, "127.0.0.1", kPort}));
    ASSERT_TRUE(stateFileExists());
    // The user's server now exists only in this record, so dropping it after the failure would
    // lose the setting for good.
    EXPECT_EQ(DesktopProxyStateFile::load()->at("services").at(1).at("server"), "10.0.0.2");

    fake.failNetworksetup({});
    EXPECT_TRUE(test::runTask(manager.restoreSystemProxy(kPort)));
    EXPECT_EQ(fake.services()[1], kUserServices[1]);
    EXPECT_FALSE(stateFileExists());
}

TEST_F(SystemProxyManagerTest, RecordedServiceNoLongerListedCountsAsRestored)
{
    fake.setServices(kUserServices);
    test::runTask(manager.setSystemRoute(true, kPort));
    // Ethernet disappears while the record still names it, as when an adapter is unplugged.
    fake.setServices({{"Wi-Fi", true, "127.0.0.1", kPort}, kUserServices[2]});

    // While the listing itself fails, nobody can tell the service is gone.
    fake.failNetworksetup({{"-listallnetworkservices"}});
    // The result is true although the record stays, so true alone doesn't mean that everything was
    // given back.
    EXPECT_TRUE(test::runTask(manager.restoreSystemProxy(kPort)));
    EXPECT_TRUE(stateFileExists());

    fake.failNetworksetup({});
    EXPECT_TRUE(test::runTask(manager.restoreSystemProxy(kPort)));
    // Now the listing works and lacks Ethernet, so nothing is left to restore for it and the
    // record can go.
    EXPECT_FALSE(stateFileExists());
    EXPECT_EQ(fake.services()[0], (Service{"Wi-Fi", false, "127.0.0.1", kPort}));
}

TEST_F(SystemProxyManagerTest, TakeOverWhileStillOwnedKeepsTheUsersSettings)
{
    fake.setServices(kUserServices);
    test::runTask(manager.setSystemRoute(true, kPort));
    // The process ended without giving the proxy back; a new one connects on another port.
    fake.setServices({kUserServices[0], {"Ethernet", true, "127.0.0.1", kPort}, kUserServices[2],
                      {"Thunderbolt", false, "", 0}});
    // A fresh manager has no memory of the first take-over, so it can learn the user's settings
    // only from the state file.
    SystemProxyManager next;
    test::runTask(next.setSystemRoute(true, kPort + 10));

    const auto state = DesktopProxyStateFile::load();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->at("socksPort"), kPort + 10);
    EXPECT_EQ(state->at("services"), Json::parse(R"([
        {"service": "Wi-Fi", "enabled": false, "server": "", "port": 0},
        {"service": "Ethernet", "enabled": true, "server": "10.0.0.2", "port": 1080},
        {"service": "Thunderbolt", "enabled": false, "server": "", "port": 0}])"));

    test::runTask(next.setSystemRoute(false, kPort + 10));
    EXPECT_EQ(fake.services()[1], kUserServices[1]);
    EXPECT_FALSE(fake.services()[3].enabled);
    EXPECT_FALSE(stateFileExists());
}

// An earlier run left services pointing at the core and its record is gone:
// what points at one of the core's ports is not the user's, whatever the port.
TEST_F(SystemProxyManagerTest, LeftOverTakeOverWithoutRecordIsRecordedAsSwitchedOff)
{
    const std::vector<Service> services = {
        {"Wi-Fi", true, "127.0.0.1", kPort},             // ours, this port
        {"Ethernet", true, "127.0.0.1", kPort + 13},     // ours, a port of another run
        {"Thunderbolt", true, "127.0.0.1", 65535},       // above the core's ports: the user's
        {"USB LAN", true, "127.0.0.1", kPort - 1},       // the user's own local proxy
        {"Bluetooth", true, "10.0.0.2", kPort},          // a remote proxy
    };
    fake.setServices(services);
    test::runTask(manager.setSystemRoute(true, kPort));
    const auto recorded = DesktopProxyStateFile::load()->at("services");
    std::vector<bool> enabled;
    for (const auto &entry : recorded)
        enabled.push_back(entry.at("enabled").get<bool>());
    // The flags follow the order of the services above. The first two were on but are recorded as
    // off, so giving back won't point them at the core again.
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, true, true, true}));

    test::runTask(manager.setSystemRoute(false, kPort));
    // The first two are only switched off and keep their old ports in the fields, 21093 for
    // Ethernet. The other three return to exactly what they were.
    EXPECT_EQ(fake.services(), (std::vector<Service>{{"Wi-Fi", false, "127.0.0.1", kPort},
                                                     {"Ethernet", false, "127.0.0.1", kPort + 13},
                                                     services[2], services[3], services[4]}));
}

TEST_F(SystemProxyManagerTest, UnwritableStateFileFailsBeforeAnyServiceChanges)
{
    fake.setServices(kUserServices);
    // A folder at that path makes opening the file for writing fail, without depending on file
    // permissions.
    ASSERT_TRUE(QDir().mkpath(DesktopProxyStateFile::path())); // a folder where the file belongs
    EXPECT_THROW(test::runTask(manager.setSystemRoute(true, kPort)), std::runtime_error);
    // This prefix covers both the command that sets a server and the one that switches it on or
    // off. Had a service changed before the record was saved, the user's settings could no longer
    // be given back.
    EXPECT_FALSE(anyCallMentions("-setsocks"));
    EXPECT_EQ(fake.services(), kUserServices);
}

TEST_F(SystemProxyManagerTest, UnreadableStateFileCountsAsAbsent)
{
    // Only a complete JSON object loads: empty, blank, cut-off and array content all count as no
    // file. Loading doesn't ask for particular keys, so an object with nothing but "owned" is
    // accepted.
    const struct {
        QByteArray bytes;
        bool loads;
    } cases[] = {{"", false}, {"  \n", false}, {"{\"owned\":", false}, {"[1,2]", false}, {"{\"owned\":true}", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        writeStateFile(c.bytes);
        EXPECT_EQ(test::runTask(manager.loadProxyStateFile()).has_value(), c.loads);
    }
}

} // namespace
