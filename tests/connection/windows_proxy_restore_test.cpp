/*
 * Restores Windows proxy settings from the legacy preference keys, with reg and powershell played
 * by the fake and the registry values held in its state. Given a snapshot, recorded values are
 * written back or deleted; given only the owner, the proxy is switched off and a server entry of
 * ours is removed. Both ways start at restoreSystemProxy, and both keys must be gone afterwards,
 * even when a command failed. The installed backend is the macOS one, so it is the platform named
 * in the record that leads to the Windows commands.
 */
#include "connection/system_command_error.h"
#include "connection/system_proxy_manager.h"
#include "connection/windows_proxy_restorer.h"
#include "platform/system_proxy_backend.h"
#include "support/fake_system_commands.h"
#include "support/test_env.h"

using namespace solvane;
using connection::SystemProxyManager;
using util::Json;

namespace {

const std::string kKey = connection::WindowsProxyRestorer::kInternetSettingsKey;

// Builds a line as the fake logs it, without the program's name: reg("query", "/v ProxyEnable")
// gives "query", the key and "/v ProxyEnable", separated by spaces.
std::string reg(const std::string &verb, const std::string &rest) { return verb + " " + kKey + " " + rest; }

// A proxy state recorded on Windows only reaches this build through the legacy keys.
class WindowsProxyRestoreTest : public test::IsolatedEnvironment {
protected:
    void SetUp() override
    {
        IsolatedEnvironment::SetUp();
        // With no macOS services listed, the installed backend has nothing it could change.
        fake.setServices({});
        platform::SystemProxyBackend::setInstance(&backend);
        resetRegistry();
    }

    void resetRegistry()
    {
        fake.setState("reg", {{"values",
                               {{"ProxyEnable", {{"type", "REG_DWORD"}, {"data", "0x1"}}},
                                {"ProxyServer", {{"type", "REG_SZ"}, {"data", "127.0.0.1:21081"}}},
                                {"AutoConfigURL", {{"type", "REG_SZ"}, {"data", "http://127.0.0.1:21081/pac"}}}}}});
    }

    void TearDown() override
    {
        platform::SystemProxyBackend::setInstance(nullptr);
        IsolatedEnvironment::TearDown();
    }

    void setLegacyKeys(const char *owner, const char *snapshot)
    {
        preferences().setString(SystemProxyManager::kLegacyOwnerKey, owner);
        // A null snapshot leaves its key alone. It doesn't remove one set earlier, so repeated
        // calls rely on the restore having cleared the keys.
        if (snapshot)
            preferences().setString(SystemProxyManager::kLegacySnapshotKey, snapshot);
    }

    Json registry() const { return fake.state("reg")["values"]; }

    void expectOwnershipCleared()
    {
        EXPECT_FALSE(preferences().contains(SystemProxyManager::kLegacyOwnerKey));
        EXPECT_FALSE(preferences().contains(SystemProxyManager::kLegacySnapshotKey));
    }

    test::FakeSystemCommands fake;
    platform::NetworksetupBackend backend{QStringLiteral("networksetup")};
    SystemProxyManager manager;
};

TEST_F(WindowsProxyRestoreTest, SnapshotWritesBackEveryRecordedValue)
{
    // Covers the forms an entry can take. One without a type is written as REG_SZ, one that isn't
    // an object is skipped, and so is the name "/va", which reg would read as its switch for all
    // values.
    setLegacyKeys(R"({"platform":"windows","httpPort":21081})", R"({"platform":"windows","windows":{
        "ProxyEnable": {"exists": true, "type": "REG_DWORD", "data": "0x1"},
        "ProxyServer": {"exists": true, "data": "corp.example:8080"},
        "AutoConfigURL": {"exists": false},
        "ProxyOverride": {"exists": false},
        "/va": {"exists": false},
        "Ignored": "not an object"}})");

    EXPECT_TRUE(test::runTask(manager.restoreSystemProxy(21080)));

    // Data "0x1" is passed to reg as decimal 1. A value that should be absent is queried first and
    // deleted only if found: AutoConfigURL is there and goes, ProxyOverride isn't, so its query is
    // the last command.
    EXPECT_EQ(fake.calls("reg"), (std::vector<std::string>{
                                     reg("add", "/v ProxyEnable /t REG_DWORD /d 1 /f"),
                                     reg("add", "/v ProxyServer /t REG_SZ /d corp.example:8080 /f"),
                                     reg("query", "/v AutoConfigURL"),
                                     reg("delete", "/v AutoConfigURL /f"),
                                     reg("query", "/v ProxyOverride"),
                                 }));
    EXPECT_EQ(registry(), Json::parse(R"({"ProxyEnable": {"type": "REG_DWORD", "data": "0x1"},
                                          "ProxyServer": {"type": "REG_SZ", "data": "corp.example:8080"}})"));
    const auto powershell = fake.calls("powershell");
    ASSERT_EQ(powershell.size(), 1u);
    // Finding the text at position 0 makes this a starts-with check; the script itself is only
    // searched for one name, so its wording may change.
    EXPECT_EQ(powershell[0].rfind("-NoProfile -Command ", 0), 0u);
    EXPECT_NE(powershell[0].find("WinInetProxyRefresh"), std::string::npos);
    expectOwnershipCleared();
}

TEST_F(WindowsProxyRestoreTest, OwnerInformationSwitchesOurProxyOff)
{
    struct Case {
        const char *name;
        const char *proxyServer;
        bool winInetFails;
        Json expectedRegistry;
        size_t powershellCalls;
    };
    const Json autoConfig = {{"type", "REG_SZ"}, {"data", "http://127.0.0.1:21081/pac"}};
    // ProxyEnable becomes 0 and AutoConfigURL stays in all three cases; ProxyServer goes only when
    // it is ours. A failing WinInetProxyConfig script costs one more powershell call, 3 instead of
    // 2, and the restore still succeeds.
    const Case cases[] = {
        {"our server dropped", "127.0.0.1:21081", false,
         {{"ProxyEnable", {{"type", "REG_DWORD"}, {"data", "0x0"}}}, {"AutoConfigURL", autoConfig}}, 2},
        {"WinInet failure: second refresh", "127.0.0.1:21081", true,
         {{"ProxyEnable", {{"type", "REG_DWORD"}, {"data", "0x0"}}}, {"AutoConfigURL", autoConfig}}, 3},
        {"someone else's server kept", "corp.example:8080", false,
         {{"ProxyEnable", {{"type", "REG_DWORD"}, {"data", "0x0"}}},
          {"ProxyServer", {{"type", "REG_SZ"}, {"data", "corp.example:8080"}}},
          {"AutoConfigURL", autoConfig}},
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetRegistry();
        Json state = fake.state("reg");
        state["values"]["ProxyServer"]["data"] = c.proxyServer;
        fake.setState("reg", state);
        // The list is set even when it is empty, because the failure injected by the second case
        // would otherwise carry over into the third.
        fake.setState("powershell", {{"failContaining", c.winInetFails ? Json::array({"WinInetProxyConfig"})
                                                                        : Json::array()}});
        fake.clearCalls();
        // The port is text here and a number in the other tests; both are accepted. It also
        // differs from the 21080 passed to the restore, yet the server on 21081 is recognised as
        // ours.
        setLegacyKeys(R"({"platform":"windows","httpPort":"21081"})", nullptr);

        EXPECT_TRUE(test::runTask(manager.restoreSystemProxy(21080)));
        EXPECT_EQ(registry(), c.expectedRegistry);
        EXPECT_EQ(fake.calls("powershell").size(), c.powershellCalls);
        // The check at the end reads both values again.
        const auto calls = fake.calls("reg");
        // Stops the test before size() - 2 can wrap around on a shorter log.
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[calls.size() - 2], reg("query", "/v ProxyEnable"));
        EXPECT_EQ(calls.back(), reg("query", "/v ProxyServer"));
        expectOwnershipCleared();
    }
}

TEST_F(WindowsProxyRestoreTest, FailedRegistryWriteFailsWithTheCommandsOutput)
{
    // Only adding ProxyServer fails, so the error can be tied to that one value.
    fake.setState("reg", {{"values", Json::object()}, {"fail", {{"add", kKey, "/v", "ProxyServer"}}}});
    setLegacyKeys(R"({"platform":"windows"})", R"({"platform":"windows","windows":{
        "ProxyServer": {"exists": true, "type": "REG_SZ", "data": "corp.example:8080"}}})");
    try {
        test::runTask(manager.restoreSystemProxy(21080));
        // Reached only when nothing was thrown; without it a restore that hides the error would
        // pass.
        ADD_FAILURE() << "no failure";
    } catch (const connection::SystemCommandError &error) {
        // The message names the step and the value, then the exit code and both output streams, so
        // a log line is enough to find the failing command.
        EXPECT_STREQ(error.what(), "Write Windows proxy registry value ProxyServer, exit=1, "
                                   "stderr=ERROR: Access is denied., stdout=injected failure");
        EXPECT_EQ(error.executable(), "reg");
    }
    expectOwnershipCleared();
}

TEST_F(WindowsProxyRestoreTest, FailedDisableIsSwallowed)
{
    // With "add" failing, ProxyEnable can't be set to 0. Unlike a failed snapshot write, which
    // throws, this is swallowed: the restore returns true and the keys are cleared all the same.
    fake.setState("reg", {{"values", Json::object()}, {"fail", {{"add"}}}});
    setLegacyKeys(R"({"platform":"windows","httpPort":21081})", nullptr);
    EXPECT_TRUE(test::runTask(manager.restoreSystemProxy(21080)));
    expectOwnershipCleared();
}

} // namespace
