// The demo provider's data as the program reads it: signed in as the demo
// account, this computer registered as the gate registers it, the device page's
// list, the invite page's figures and the help link of the branding.
#include "account/account_test_env.h"
#include "demo/demo_service_process.h"

#include "account/device_manager.h"
#include "panel/airport_service.h"
#include "panel/panel_api.h"
#include "panel/tern_v2_core_api.h"
#include "platform/url_launcher.h"
#include "shell/external_links.h"
#include "store/invite_data.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace solvane::test {
namespace {

class DemoDataTest : public AccountEnvironment {
protected:
    void SetUp() override
    {
        for (const char *tool : {"ss-server", "v2ray"}) {
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        }
        AccountEnvironment::SetUp();
        panel::AirportService::resetInstance();
        platform::UrlLauncher::setInstance(&launcher);
        ASSERT_TRUE(demo.start(dir.path())) << demo.error().toStdString();

        // The client's services talk to the demo's panel, trusting its CA.
        net::HttpTransportSettings settings;
        settings.requestTimeout = kTransportLimit;
        settings.connectTimeout = kTransportLimit;
        settings.tlsHandshakeTimeout = kTransportLimit;
        settings.rawExchangeDeadline = kTransportLimit;
        settings.testCaFile = demo.text("ca_file");
        transport = std::make_unique<net::ResilientHttpClient>(settings);
        net::ResilientHttpClient::setInstance(transport.get());
        endpoints.defaultApi = demo.text("panel_url");
        endpoints.current = endpoints.defaultApi;
    }
    void TearDown() override
    {
        platform::UrlLauncher::setInstance(nullptr);
        panel::AirportService::resetInstance();
        AccountEnvironment::TearDown();
        demo.stop();
    }

    QTemporaryDir dir;
    DemoServiceProcess demo;
    platform::RecordingUrlLauncher launcher;
};

TEST_F(DemoDataTest, TheDemoAccountsPagesShowWhatItsProviderHolds)
{
    runTask(panel::panelApi().apiLogin(demo.text("email"), demo.text("password")));

    // Registered as the gate registers it, under the user's uuid: the demo
    // phone is listed beside this computer.
    const panel::UserInfo user = runTask(panel::TernV2CoreApi().getUserInfo());
    ASSERT_TRUE(user.uuid.has_value());
    ASSERT_TRUE(runTask(manager().registerDevice(*user.uuid)).success);
    const account::DeviceListResult devices = runTask(manager().getDeviceList());
    ASSERT_TRUE(devices.success);
    QStringList names;
    for (const account::DeviceInfo &device : devices.devices)
        names << device.deviceName;
    EXPECT_EQ(devices.devices.size(), 2) << names.join(", ").toStdString();
    EXPECT_TRUE(names.contains("Demo phone")) << names.join(", ").toStdString();

    // The invite page's figures.
    const store::InviteFigures invite =
        store::inviteFiguresOf(store::normaliseInviteData(runTask(panel::panelApi().requestInviteInfo())));
    EXPECT_GT(invite.inviteCount, 0);
    EXPECT_GT(invite.earnings, 0.0);
    EXPECT_EQ(invite.code, "DEMO2024");

    // The help link of the branding is one the program opens.
    runTask(panel::airportService().initializeAirport());
    const std::optional<panel::AirportConfig> &config = panel::airportService().config();
    ASSERT_TRUE(config.has_value() && config->branding);
    ASSERT_TRUE(config->branding->helpUrl.has_value());
    EXPECT_TRUE(runTask(shell::openSafeExternalUrl(*config->branding->helpUrl)))
        << config->branding->helpUrl->toStdString();
    EXPECT_EQ(launcher.opened().size(), 1);
}

} // namespace
} // namespace solvane::test
