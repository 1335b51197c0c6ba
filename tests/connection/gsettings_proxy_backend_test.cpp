/*
 * Drives the system proxy manager and the gsettings backend against a fake gsettings command whose
 * settings are held as JSON. The tests seed that JSON, switch the route through the manager, and
 * read the JSON back to see what reached the desktop. Between taking over and giving back, the
 * earlier settings live in a record on disk; one test reads it after a take-over, another writes
 * it by hand and restores from it. The last test needs no desktop and checks only the string
 * quoting.
 */
#include "connection/desktop_proxy_state_file.h"
#include "connection/system_proxy_manager.h"
#include "platform/gsettings_proxy_backend.h"
#include "support/fake_system_commands.h"
#include "support/test_env.h"

using namespace solvane;
using platform::GsettingsProxyBackend;
using util::Json;

namespace {

class GsettingsProxyBackendTest : public test::IsolatedEnvironment {
protected:
    void setDesktop(const char *mode, const char *host, const char *port)
    {
        // Values are written as gsettings prints them: strings keep their own single quotes inside
        // the C string, the port is a bare number.
        fake.setState("gsettings", {{"org.gnome.system.proxy", {{"mode", mode}}},
                                    {"org.gnome.system.proxy.socks", {{"host", host}, {"port", port}}}});
    }

    Json desktop() const { return fake.state("gsettings"); }

    test::FakeSystemCommands fake;
    GsettingsProxyBackend backend{test::FakeSystemCommands::executable("gsettings")};
    // The manager is given the backend's address, so it is declared after the backend and
    // destroyed before it.
    connection::SystemProxyManager manager{&backend};
};

TEST_F(GsettingsProxyBackendTest, DesktopSettingsTakenOverAndGivenBack)
{
    const struct {
        const char *mode;
        const char *host;
        const char *port;
        // What comes back; the settings themselves when null.
        const char *modeAfter = nullptr;
        const char *hostAfter = nullptr;
        const char *portAfter = nullptr;
    } cases[] = {
        {"'manual'", "'proxy.lan'", "1080"}, // the user's own SOCKS proxy
        {"'none'", "''", "0"},               // never configured
        // Left pointing at the core by an earlier run whose record is gone: our
        // entry is emptied, the switch the user's other proxies hang on stays.
        {"'manual'", "'127.0.0.1'", "21085", "'manual'", "''", "0"},
        // Left behind by an earlier run, but switched off: as it was.
        {"'none'", "'127.0.0.1'", "21080"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.host + " " + c.port);
        setDesktop(c.mode, c.host, c.port);
        test::runTask(manager.setSystemRoute(true, 21080));
        EXPECT_EQ(desktop()["org.gnome.system.proxy"]["mode"], "'manual'");
        EXPECT_EQ(desktop()["org.gnome.system.proxy.socks"]["host"], "'127.0.0.1'");
        EXPECT_EQ(desktop()["org.gnome.system.proxy.socks"]["port"], "21080");
        // The record must exist while the route is on, with a single entry; the ASSERT keeps
        // services[0] from being read off an empty list.
        const auto services = connection::DesktopProxyStateFile::load()->at("services");
        ASSERT_EQ(services.size(), 1u);
        EXPECT_EQ(services[0]["service"], GsettingsProxyBackend::kServiceName);

        test::runTask(manager.setSystemRoute(false, 21080));
        // Null falls back to the seeded value. The 21085 row sets all three: it comes back as
        // 'manual' with an empty host and port 0.
        EXPECT_EQ(desktop()["org.gnome.system.proxy"]["mode"], c.modeAfter ? c.modeAfter : c.mode);
        EXPECT_EQ(desktop()["org.gnome.system.proxy.socks"]["host"], c.hostAfter ? c.hostAfter : c.host);
        EXPECT_EQ(desktop()["org.gnome.system.proxy.socks"]["port"], c.portAfter ? c.portAfter : c.port);
    }
}

// Records written before the desktop's mode was recorded still come back the
// way they did: through the SOCKS switch alone.
TEST_F(GsettingsProxyBackendTest, RecordWithoutModeRestoresAsBefore)
{
    const struct {
        const char *entry;
        const char *mode;
        const char *host;
        const char *port;
    } cases[] = {
        {R"({"service":"Desktop","enabled":true,"server":"proxy.lan","port":1080})", "'manual'", "'proxy.lan'", "1080"},
        {R"({"service":"Desktop","enabled":false,"server":"","port":0})", "'none'", "'127.0.0.1'", "21080"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        setDesktop("'manual'", "'127.0.0.1'", "21080");
        // Neither entry carries a mode, so it follows from enabled: true gives 'manual', false
        // gives 'none'. In the second row host and port stay as they were, because only the switch
        // is turned back.
        connection::DesktopProxyStateFile::write(Json::parse(
            std::string(R"({"platform":"macos","owned":true,"socksPort":21080,"services":[)") + c.entry + "]}"));
        EXPECT_TRUE(test::runTask(manager.restoreSystemProxy(21080)));
        EXPECT_EQ(desktop()["org.gnome.system.proxy"]["mode"], c.mode);
        EXPECT_EQ(desktop()["org.gnome.system.proxy.socks"]["host"], c.host);
        EXPECT_EQ(desktop()["org.gnome.system.proxy.socks"]["port"], c.port);
    }
}

TEST_F(GsettingsProxyBackendTest, NoSchemaMeansNoService)
{
    fake.setState("gsettings", Json::object());
    EXPECT_TRUE(test::runTask(manager.listMacNetworkServices()).isEmpty());
    // A read that bypasses the manager reports failure in its result and does not throw.
    const auto read = backend.runBlocking(platform::SystemProxyCommand::readSocksProxy("Wi-Fi"));
    EXPECT_FALSE(read.succeeded());
}

TEST_F(GsettingsProxyBackendTest, StringLiteralsSurviveTheRoundTrip)
{
    for (const QString &text : {QString("plain"), QString("it's"), QString("back\\slash"), QString()}) {
        const QString quoted = GsettingsProxyBackend::quoteString(text);
        EXPECT_EQ(GsettingsProxyBackend::unquoteString(quoted), text) << quoted.toStdString();
    }
    // Text that holds a single quote can arrive in double quotes, and the inner quotes must
    // survive. A number has no quotes and passes unchanged.
    EXPECT_EQ(GsettingsProxyBackend::unquoteString("\"say 'hi'\""), "say 'hi'");
    EXPECT_EQ(GsettingsProxyBackend::unquoteString("21080"), "21080");
}

} // namespace
