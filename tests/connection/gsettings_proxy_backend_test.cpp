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
        fake.setState("gsettings", {{"org.gnome.system.proxy", {{"mode", mode}}},
                                    {"org.gnome.system.proxy.socks", {{"host", host}, {"port", port}}}});
    }

    Json desktop() const { return fake.state("gsettings"); }

    test::FakeSystemCommands fake;
    GsettingsProxyBackend backend{test::FakeSystemCommands::executable("gsettings")};
    connection::SystemProxyManager manager{&backend};
};

TEST_F(GsettingsProxyBackendTest, DesktopSettingsTakenOverAndGivenBack)
{
    const struct {
        const char *mode;
        const char *host;
        const char *port;
    } cases[] = {
        {"'manual'", "'proxy.lan'", "1080"}, // the user's own SOCKS proxy
        {"'none'", "''", "0"},               // never configured
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        setDesktop(c.mode, c.host, c.port);
        test::runTask(manager.setSystemRoute(true, 21080));
        EXPECT_EQ(desktop()["org.gnome.system.proxy"]["mode"], "'manual'");
        EXPECT_EQ(desktop()["org.gnome.system.proxy.socks"]["host"], "'127.0.0.1'");
        EXPECT_EQ(desktop()["org.gnome.system.proxy.socks"]["port"], "21080");
        const auto services = connection::DesktopProxyStateFile::load()->at("services");
        ASSERT_EQ(services.size(), 1u);
        EXPECT_EQ(services[0]["service"], GsettingsProxyBackend::kServiceName);

        test::runTask(manager.setSystemRoute(false, 21080));
        EXPECT_EQ(desktop()["org.gnome.system.proxy"]["mode"], c.mode);
        if (std::string(c.mode) == "'manual'") {
            EXPECT_EQ(desktop()["org.gnome.system.proxy.socks"]["host"], c.host);
            EXPECT_EQ(desktop()["org.gnome.system.proxy.socks"]["port"], c.port);
        }
    }
}

TEST_F(GsettingsProxyBackendTest, NoSchemaMeansNoService)
{
    fake.setState("gsettings", Json::object());
    EXPECT_TRUE(test::runTask(manager.listMacNetworkServices()).isEmpty());
    const auto read = backend.runBlocking(platform::SystemProxyCommand::readSocksProxy("Wi-Fi"));
    EXPECT_FALSE(read.succeeded());
}

TEST_F(GsettingsProxyBackendTest, StringLiteralsSurviveTheRoundTrip)
{
    for (const QString &text : {QString("plain"), QString("it's"), QString("back\\slash"), QString()}) {
        const QString quoted = GsettingsProxyBackend::quoteString(text);
        EXPECT_EQ(GsettingsProxyBackend::unquoteString(quoted), text) << quoted.toStdString();
    }
    EXPECT_EQ(GsettingsProxyBackend::unquoteString("\"say 'hi'\""), "say 'hi'");
    EXPECT_EQ(GsettingsProxyBackend::unquoteString("21080"), "21080");
}

} // namespace
