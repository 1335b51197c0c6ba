/*
 * Runs the host's proxy restorer against a fake networksetup and a record file in a temporary
 * directory. The restorer reads the record, replays the recorded settings of each service and
 * deletes the file once that has worked. If the list of services is unusable or a command fails
 * for a service that is still there, it keeps the file and switches off only the entries that
 * point at our own loopback port. The tests judge this by the commands the fake has logged, the
 * settings it holds afterwards and whether the file is left.
 */
#include "host/proxy_state_restorer.h"
#include "support/fake_system_commands.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace solvane;
using host::ProxyStateRestorer;
using Service = test::FakeSystemCommands::Service;

namespace {

// The members are built in the order they are declared, and that order counts: the path needs the
// directory, and the restorer needs both the backend and the path.
class ProxyStateRestorerTest : public ::testing::Test {
protected:
    void writeState(const QByteArray &bytes)
    {
        // The file is closed, and so flushed, when this helper returns, which has to happen before
        // the restorer reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray readState() const
    {
        // A missing file and an empty one both give empty bytes, so tests that expect a deletion
        // ask QFile::exists instead.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void setRawReadOutput(std::size_t service, const char *output)
    {
        // Reads the fake's whole state, changes one service and writes it all back, so the other
        // services keep what earlier calls set.
        auto state = fake.state("networksetup");
        state["services"][service]["rawGet"] = output;
        fake.setState("networksetup", state);
    }

    test::FakeSystemCommands fake;
    // The host runs networksetup by its absolute path.
    platform::NetworksetupBackend backend{test::FakeSystemCommands::executable("networksetup")};
    QTemporaryDir dir;
    QString path = dir.filePath("desktop_proxy_state.json");
    ProxyStateRestorer restorer{backend, path};
};

TEST_F(ProxyStateRestorerTest, NoFileRunsNothing)
{
    restorer.restoreOwnedSocksProxyStateIfNeeded();
    EXPECT_TRUE(fake.calls("networksetup").empty());
}

TEST_F(ProxyStateRestorerTest, RecordsNotOwnedOrOfAnotherPlatformAreLeftAlone)
{
    // Ownership must be a JSON true for this platform. Anything else, even text that does not
    // parse, runs no command and leaves the file byte for byte as it was. The call log is not
    // cleared between rounds, so a command from an earlier record would show up as well.
    for (const char *record : {
             R"({"platform":"windows","owned":true,"socksPort":21080,"services":[{"service":"Wi-Fi"}]})",
             R"({"platform":"macos","owned":false,"socksPort":21080,"services":[{"service":"Wi-Fi"}]})",
             R"({"platform":"macos","socksPort":21080,"services":[{"service":"Wi-Fi"}]})",
             R"({"platform":"macos","owned":"true","socksPort":21080,"services":[{"service":"Wi-Fi"}]})",
             "{not json",
         }) {
        SCOPED_TRACE(record);
        writeState(record);
        restorer.restoreOwnedSocksProxyStateIfNeeded();
        EXPECT_TRUE(fake.calls("networksetup").empty());
        EXPECT_EQ(readState(), record);
    }
}

TEST_F(ProxyStateRestorerTest, RestoresEveryRecordedServiceThenDeletesTheFile)
{
    fake.setServices({{"Wi-Fi", true, "127.0.0.1", 21080}, {"Ethernet", true, "127.0.0.1", 21080}});
    writeState(R"({"platform":"macos","owned":true,"socksPort":21080,"services":[
        {"service":"Wi-Fi","enabled":false,"server":""},
        {"service":"Ethernet","enabled":true,"server":"10.0.0.2","port":1080}]})");
    restorer.restoreOwnedSocksProxyStateIfNeeded();
    // Wi-Fi has no recorded server, so only its state is switched. Ethernet has a server and port
    // 1080, so the address is written first and the state last; the real networksetup turns a
    // proxy on when its address is set, so the recorded state must have the final word.
    EXPECT_EQ(fake.calls("networksetup"), (std::vector<std::string>{
                                              "-setsocksfirewallproxystate Wi-Fi off",
                                              "-setsocksfirewallproxy Ethernet 10.0.0.2 1080",
                                              "-setsocksfirewallproxystate Ethernet on",
                                          }));
    EXPECT_EQ(fake.services()[1], (Service{"Ethernet", true, "10.0.0.2", 1080}));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ProxyStateRestorerTest, PortZeroOrNegativeOnlySwitchesTheState)
{
    fake.setServices({{"A", true, "127.0.0.1", 21080}, {"B", true, "127.0.0.1", 21080}});
    // A server is written back only along with a positive port. The 0 of A and the text "-1" of B,
    // which reads as a number, both skip the address command, and that still counts as a full
    // restore.
    writeState(R"({"platform":"macos","owned":true,"socksPort":21080,"services":[
        {"service":"A","enabled":true,"server":"10.0.0.2","port":0},
        {"service":"B","enabled":false,"server":"10.0.0.2","port":"-1"}]})");
    restorer.restoreOwnedSocksProxyStateIfNeeded();
    EXPECT_EQ(fake.calls("networksetup"),
              (std::vector<std::string>{"-setsocksfirewallproxystate A on", "-setsocksfirewallproxystate B off"}));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ProxyStateRestorerTest, FailedRestoreKeepsFileAndSwitchesOffOnlyOurEntries)
{
    // Each service tests one condition of the fallback: Ours has our address and port, Other port
    // has our address but port 3000, and Disabled would match but is a switched-off network
    // service.
    const std::vector<Service> services = {
        {"Ours", true, "127.0.0.1", 21080},
        {"Other port", true, "127.0.0.1", 3000},
        {"Disabled", true, "127.0.0.1", 21080, true},
    };
    fake.setServices(services);
    fake.failNetworksetup({{"-setsocksfirewallproxy", "Other port"}});
    const QByteArray record = R"({"platform":"macos","owned":true,"socksPort":21080,"services":[
        {"service":"Other port","enabled":true,"server":"10.0.0.3","port":3000}]})";
    writeState(record);
    restorer.restoreOwnedSocksProxyStateIfNeeded();

    EXPECT_EQ(fake.calls("networksetup"), (std::vector<std::string>{
                                              "-setsocksfirewallproxy Other port 10.0.0.3 3000",
                                              "-setsocksfirewallproxystate Other port on",
                                              "-listallnetworkservices",
                                              "-listallnetworkservices",
                                              "-getsocksfirewallproxy Ours",
                                              "-setsocksfirewallproxystate Ours off",
                                              "-getsocksfirewallproxy Other port",
                                          }));
    EXPECT_EQ(fake.services(), (std::vector<Service>{{"Ours", false, "127.0.0.1", 21080}, services[1], services[2]}));
    // The record must outlive a failed restore unchanged, since it is the only place that still
    // holds the user's settings.
    EXPECT_EQ(readState(), record);
}

TEST_F(ProxyStateRestorerTest, OneEntryThatIsNotAnObjectMeansFallback)
{
    fake.setServices({{"Ours", true, "127.0.0.1", 21080}});
    // The stray 42 spoils the whole list, so the valid entry for Ours is not replayed either and
    // the first command is already the listing. The port given as text still identifies our entry.
    writeState(R"({"platform":"macos","owned":true,"socksPort":"21080","services":[
        {"service":"Ours","enabled":false,"server":""}, 42]})");
    restorer.restoreOwnedSocksProxyStateIfNeeded();
    EXPECT_EQ(fake.calls("networksetup").front(), "-listallnetworkservices");
    EXPECT_FALSE(fake.services()[0].enabled);
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(ProxyStateRestorerTest, RecordedServiceNoLongerListedCountsAsRestored)
{
    fake.setServices({{"Ours", true, "127.0.0.1", 21080}});
    // Setting an address on Unplugged cannot work, as the fake does not know it, but a service
    // missing from the listing has nothing to give back. It must neither keep the file nor stop
    // Ours, which comes after it.
    writeState(R"({"platform":"macos","owned":true,"socksPort":21080,"services":[
        {"service":"Unplugged","enabled":true,"server":"10.0.0.2","port":1080},
        {"service":"Ours","enabled":false,"server":""}]})");
    restorer.restoreOwnedSocksProxyStateIfNeeded();
    EXPECT_FALSE(fake.services()[0].enabled);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ProxyStateRestorerTest, ReadsSettingsTheWayTheHostDoes)
{
    fake.setServices({{"A", false, "", 0}, {"B", false, "", 0}, {"C", false, "", 0}});
    setRawReadOutput(0, "Enabled: yes\nServer: 127.0.0.1   \nPort: 21080\n");
    // The server value carries the label a second time and a trailing tab, and both are stripped.
    // Of the two ports, +21080 is valid but is replaced by 21081.
    setRawReadOutput(1, "Enabled: Yes\nServer: Server: 127.0.0.1\t\nPort: +21080\nPort: 21081\n");
    setRawReadOutput(2, "Enabled: Yes\nServer:\nPort: 80a\n");

    const auto a = restorer.getSocksProxyInfo("A");
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->enabled); // only "Yes" counts
    EXPECT_EQ(a->server, "127.0.0.1");
    EXPECT_EQ(a->port, 21080);
    const auto b = restorer.getSocksProxyInfo("B");
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->enabled);
    EXPECT_EQ(b->server, "127.0.0.1");
    EXPECT_EQ(b->port, 21081); // the later line wins
    const auto c = restorer.getSocksProxyInfo("C");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->server, "");
    EXPECT_EQ(c->port, std::nullopt);

    EXPECT_EQ(restorer.listNetworkServices(), (QStringList{"A", "B", "C"}));
    // A listing that cannot run gives nothing to switch off, and says so.
    platform::NetworksetupBackend missing(QStringLiteral("/nonexistent/networksetup"));
    ProxyStateRestorer broken(missing, path);
    EXPECT_EQ(broken.listNetworkServices(), std::nullopt);
    EXPECT_FALSE(broken.disableOwnedSocksProxy(21080));
}

} // namespace
