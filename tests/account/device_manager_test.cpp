// Registration, heartbeat, device list and removal against the fake panel.
#include "account_test_env.h"

#include "account/device_identity.h"
#include "security/secure_keys.h"
#include "security/secure_storage.h"

#include <QDateTime>
#include <QRegularExpression>

namespace solvane::test {
namespace {

using account::DeviceRegisterError;
using account::DeviceRegisterResult;
using account::HeartbeatResult;
using util::Json;
namespace keys = security::secure_keys;

// The tests follow heartbeats by their log lines: one when a heartbeat starts and one when it is
// answered. Comparing the two counts tells whether one is still running, including those sent by
// the timer.
class DeviceManagerTest : public AccountEnvironment {
protected:
    int countLines(const QString &fragment) const { return int(log.lines().filter(fragment).size()); }
    // Each heartbeat writes this line first, synchronously.
    int beatsStarted() const { return countLines(QStringLiteral("sendHeartbeat: isRegistered=true")); }
    // Everything after the panel's answer runs without waiting, so an answered
    // heartbeat is a finished one.
    int beatsAnswered() const { return countLines(QStringLiteral("v2 query device.heartbeat -> ")); }

    // Registration sends a heartbeat by itself. The count is taken beforehand and the wait runs
    // until there is exactly one more answer, so this heartbeat cannot mix with those a test sends
    // and counts.
    void registerAndSettle(const QString &userId = QStringLiteral("42"))
    {
        const int answered = beatsAnswered();
        const DeviceRegisterResult result = runTask(manager().registerDevice(userId));
        ASSERT_TRUE(result.success) << result.message.value_or("").toStdString();
        // The registration's own first heartbeat.
        ASSERT_TRUE(waitUntil([&] { return beatsAnswered() == answered + 1; }));
    }

    // The reply goes to the next heartbeat that arrives, so the device must be registered and no
    // other heartbeat may be under way; registerAndSettle() provides for both.
    HeartbeatResult beatWith(Json reply)
    {
        panel.command({{"cmd", "set_heartbeat_replies"}, {"replies", Json::array({std::move(reply)})}});
        return runTask(manager().sendHeartbeat());
    }

    LogCapture log;
};

// Timers run on a manual clock. It starts a little behind the fake's clock so
// that advancing it by several minutes keeps the replies' timestamps fresh.
class HeartbeatTest : public DeviceManagerTest {
protected:
    // The manual clock is installed before the environment is built and removed after it is gone,
    // so timers do not change clocks in the middle of a test.
    void SetUp() override
    {
        platform::Clock::setInstance(&clock);
        DeviceManagerTest::SetUp();
    }
    void TearDown() override
    {
        DeviceManagerTest::TearDown();
        platform::Clock::setInstance(nullptr);
    }

    // 150 s behind the present. The longest advance in these tests is 400 s, which ends 250 s
    // ahead.
    platform::ManualClock clock{QDateTime::currentMSecsSinceEpoch() - 150'000};
};

TEST_F(DeviceManagerTest, NothingIsSentBeforeRegistration)
{
    const HeartbeatResult result = runTask(manager().sendHeartbeat());
    // A skipped heartbeat is not a failure: it reports valid and the default period of 300 s, and
    // the log line is the only sign of it.
    EXPECT_TRUE(result.valid);
    EXPECT_EQ(result.nextInterval, 300);
    EXPECT_FALSE(result.kicked || result.notFound);
    EXPECT_TRUE(actionRequests("device.heartbeat").empty());
    EXPECT_TRUE(log.contains("[DeviceManager] Heartbeat skipped: device not registered"));
}

TEST_F(DeviceManagerTest, RegistrationSendsTheDeviceAndItsFingerprint)
{
    registerAndSettle();
    EXPECT_TRUE(manager().isRegistered());
    EXPECT_TRUE(manager().heartbeatRunning());

    // Asks the panel for what it has recorded, so the parameters are checked as they arrived and
    // not as they were built.
    const Json devices = panel.command({{"cmd", "devices"}})["devices"];
    ASSERT_TRUE(devices.contains("device-under-test"));
    const Json &params = devices["device-under-test"]["params"];
    std::vector<std::string> order;
    for (auto it = params.begin(); it != params.end(); ++it)
        order.push_back(it.key());
    // The order of the keys is part of the check: the registration's own fields come first, then
    // those of the fingerprint.
    EXPECT_EQ(order, (std::vector<std::string>{"device_id", "device_name", "device_type", "user_id", "client_version",
                                               "device_hardware_id", "device_os_version", "device_timezone",
                                               "device_language", "screen_resolution", "is_emulator", "is_rooted"}));
    EXPECT_EQ(params["device_name"], "Apple macOS 14 Office-Mac");
    EXPECT_EQ(params["device_type"], "macos");
    EXPECT_EQ(params["user_id"], "42");
    EXPECT_EQ(params["client_version"], "1.1.6");
    EXPECT_EQ(params["device_timezone"], "8:00:00.000000");
    EXPECT_EQ(params["screen_resolution"], "2880x1800");
    // The header and the device_id parameter must name the same device.
    EXPECT_EQ(actionRequests("device.register")[0]["headers"]["x-device-id"], "device-under-test");
    // The heartbeat sends the network information only.
    EXPECT_EQ(lastParams("device.heartbeat"), Json({{"network_type", "wifi"}}));

    EXPECT_EQ(security::readSecure(keys::kUserId), "42");
    // Local time with six digits of fraction and no zone or Z at the end.
    const QRegularExpression localTime(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}$)"));
    // A missing value becomes an empty text, which fails the match instead of reading an empty
    // optional.
    EXPECT_TRUE(localTime.match(security::readSecure(keys::kDeviceRegisteredAt).value_or("")).hasMatch());
    EXPECT_TRUE(log.contains("[DeviceManager] registerDevice called, userId=42"));
    EXPECT_TRUE(log.contains("[DeviceManager] registerDevice: device_name=Apple macOS 14 Office-Mac"));
}

TEST_F(DeviceManagerTest, RegistrationFailuresAreSortedByTheirCause)
{
    struct Case {
        const char *label;
        std::function<void()> script;
        DeviceRegisterError error;
        QString message;
    };
    // Only the panel's own limit is reported as limitExceeded; the gateway's 3001 counts as a
    // network error. A reply that cannot be read gives the general text, while a panel error keeps
    // the message it came with.
    const Case cases[] = {
        {"a reply field of the wrong type",
         [&] { replyOnce("device.register", {{"c", 0}, {"d", {{"max_devices", "3"}}}}); },
         DeviceRegisterError::networkError, "网络错误"},
        {"a listed device of the wrong shape",
         [&] { replyOnce("device.register", {{"c", 0}, {"d", {{"devices", Json::array({1})}}}}); },
         DeviceRegisterError::networkError, "网络错误"},
        {"the panel's device limit",
         [&] { panel.command({{"cmd", "set_device_limit"}, {"limit", 0}}); },
         DeviceRegisterError::limitExceeded, "设备数量已达上限"},
        {"the gateway's device limit", [&] { gatewayOnce("device.register", 3001); },
         DeviceRegisterError::networkError, "网络错误"},
        {"another panel error", [&] { replyOnce("device.register", {{"c", 500}, {"m", "服务器错误"}}); },
         DeviceRegisterError::networkError, "服务器错误"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Starts the case without the state of the one before. The script runs afterwards, just
        // ahead of the registration it is meant for.
        resetAccountServices();
        c.script();
        const DeviceRegisterResult result = runTask(manager().registerDevice(QStringLiteral("42")));
        // The limit of 0 set by one row would stay in the panel for the rows after it, so it is
        // put back before the checks.
        panel.command({{"cmd", "set_device_limit"}, {"limit", 3}});
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.message, c.message);
        // A failed registration must leave neither the registered state nor a running timer
        // behind.
        EXPECT_FALSE(manager().isRegistered());
        EXPECT_FALSE(manager().heartbeatRunning());
    }
}

TEST_F(HeartbeatTest, TheServerSetsThePeriod)
{
    registerAndSettle();
    struct Case {
        const char *label;
        Json reply;
        bool valid;
        qint64 next;
        std::optional<QString> message;
        qint64 interval;
    };
    // next is what the result reports, interval is what the manager keeps, and the rows build on
    // one another. A positive period is taken over: 120. Zero is reported as 0 but leaves 120 in
    // force, and a failure reports 60 without changing it either. is_valid = false is an answer
    // like the others and does not stop the heartbeat.
    const Case cases[] = {
        {"empty reply", {{"c", 0}, {"d", Json::object()}}, true, 300, std::nullopt, 300},
        {"not valid", {{"c", 0}, {"d", {{"is_valid", false}}}}, false, 300, std::nullopt, 300},
        {"new period", {{"c", 0}, {"d", {{"next_heartbeat", 120}}}}, true, 120, std::nullopt, 120},
        {"zero", {{"c", 0}, {"d", {{"next_heartbeat", 0}}}}, true, 0, std::nullopt, 120},
        {"period as text", {{"c", 0}, {"d", {{"next_heartbeat", "120"}}}}, false, 60, "心跳失败", 120},
        {"other panel error", {{"c", 4001}, {"m", "参数错误"}}, false, 60, "参数错误", 120},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Counted per row: the one heartbeat sent here may raise it by one, so a timer that fires
        // at once when it is set again would be noticed.
        const int started = beatsStarted();
        const HeartbeatResult result = beatWith(c.reply);
        EXPECT_EQ(result.valid, c.valid);
        EXPECT_EQ(result.nextInterval, c.next);
        EXPECT_EQ(result.message, c.message);
        EXPECT_FALSE(result.kicked || result.notFound);
        EXPECT_EQ(manager().heartbeatInterval(), c.interval);
        EXPECT_TRUE(manager().heartbeatRunning());
        EXPECT_EQ(beatsStarted(), started + 1) << "no extra heartbeat";
    }

    // The gateway's own kick is an ordinary failure here.
    gatewayOnce("device.heartbeat", 3002);
    const HeartbeatResult gatewayKick = runTask(manager().sendHeartbeat());
    EXPECT_EQ(gatewayKick.message, "心跳失败");
    EXPECT_EQ(gatewayKick.nextInterval, 60);
    // The gateway's 3002 does not clear the registration, unlike the panel's kick, which has its
    // own test.
    EXPECT_FALSE(gatewayKick.kicked);
    EXPECT_TRUE(manager().isRegistered());

    // The timer was re-armed at 120 s when that period came, and not since.
    const int started = beatsStarted();
    // A timer set to the 60 s reported by the failed rows would fire within these 119 s, so the
    // silence shows that the period of 120 s still holds.
    clock.advance(std::chrono::seconds(119));
    EXPECT_EQ(beatsStarted(), started);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(beatsStarted(), started + 1);
    // Lets the heartbeat of the timer finish before the environment is taken down.
    EXPECT_TRUE(waitUntil([&] { return beatsAnswered() == beatsStarted(); }));
}

TEST_F(HeartbeatTest, APeriodBeyondTheTimerIsCappedNotWrapped)
{
    registerAndSettle();
    // The largest qint64 in seconds overflows when multiplied by 1000 for milliseconds. The
    // manager keeps and reports the full number; the limit applies to the timer alone.
    const qint64 huge = std::numeric_limits<qint64>::max();
    const HeartbeatResult result = beatWith({{"c", 0}, {"d", {{"next_heartbeat", huge}}}});
    EXPECT_EQ(result.nextInterval, huge);
    EXPECT_EQ(manager().heartbeatInterval(), huge);
    EXPECT_TRUE(manager().heartbeatRunning());
    const int started = beatsStarted();
    // Longer than the default period of 300 s, so this would reveal an old timer left running as
    // well as one set to a wrapped, much too short time.
    clock.advance(std::chrono::seconds(400));
    EXPECT_EQ(beatsStarted(), started);
}

TEST_F(HeartbeatTest, AKickCallsOnKickedOnceAndStopsTheHeartbeat)
{
    registerAndSettle();
    int kicks = 0;
    // The exception must not get out of sendHeartbeat(), and the result and the cleared state
    // below have to be the same as with a callback that returns.
    manager().onKicked = [&] {
        ++kicks;
        throw std::runtime_error("a failing callback changes nothing");
    };
    // The device is not told directly; it learns of the kick from the answer to its next
    // heartbeat.
    panel.command({{"cmd", "kick_device"}, {"device_id", "device-under-test"}});
    const HeartbeatResult result = runTask(manager().sendHeartbeat());
    EXPECT_TRUE(result.kicked);
    EXPECT_FALSE(result.valid);
    EXPECT_EQ(result.nextInterval, 0);
    EXPECT_EQ(result.message, "设备已被踢下线");
    EXPECT_EQ(kicks, 1);
    EXPECT_FALSE(manager().heartbeatRunning());
    EXPECT_FALSE(manager().isRegistered());
    EXPECT_FALSE(manager().userId());
    // A kick clears the user id in memory but leaves the stored one, whereas the time of
    // registration is removed from storage. Logging out, by contrast, deletes the stored user id
    // too.
    EXPECT_EQ(security::readSecure(keys::kUserId), "42");
    EXPECT_FALSE(security::readSecure(keys::kDeviceRegisteredAt));

    // Counts the shorter fragment, because beatsStarted() matches registered heartbeats only and
    // would miss one sent after the registration was cleared.
    const int started = countLines(QStringLiteral("sendHeartbeat:"));
    clock.advance(std::chrono::seconds(400));
    EXPECT_EQ(countLines(QStringLiteral("sendHeartbeat:")), started);
    EXPECT_EQ(kicks, 1);
}

TEST_F(HeartbeatTest, AnUnknownDeviceRegistersAgainForTheSameUser)
{
    // A user other than the helper's default of 42, so the second registration shows that the
    // remembered id was used.
    registerAndSettle(QStringLiteral("77"));
    // Removes this device at the panel while the manager still holds itself registered, which
    // makes the next heartbeat come back as not found.
    ASSERT_TRUE(runTask(manager().removeDevice(QStringLiteral("device-under-test"))));
    const HeartbeatResult result = runTask(manager().sendHeartbeat());
    EXPECT_TRUE(result.notFound);
    // Zero, because no further heartbeat follows from this result; the new registration has
    // started its own.
    EXPECT_EQ(result.nextInterval, 0);
    const Json registrations = actionRequests("device.register");
    // The first registration and the one made by the heartbeat. It is an ASSERT because the next
    // line reads the second entry.
    ASSERT_EQ(registrations.size(), 2u);
    EXPECT_EQ(registrations[1]["envelope"]["p"]["user_id"], "77");
    EXPECT_TRUE(manager().isRegistered());
    // The second registration also sends a heartbeat, which has to end before the test does.
    EXPECT_TRUE(waitUntil([&] { return beatsAnswered() == beatsStarted(); }));
}

TEST_F(DeviceManagerTest, LocalStateFollowsSignInAndLogout)
{
    runTask(manager().setUserId(QStringLiteral("9")));
    EXPECT_EQ(security::readSecure(keys::kUserId), "9");
    // Drops what the services hold in memory, so the user id below can only come from storage.
    resetAccountServices();
    runTask(manager().loadDeviceState());
    EXPECT_EQ(manager().userId(), "9");
    EXPECT_EQ(manager().deviceId(), "device-under-test");

    registerAndSettle(QStringLiteral("9"));
    // Taken after the registration has settled; its first heartbeat is a query too and would raise
    // the count later.
    const std::size_t queries = panel.requests(QString::fromLatin1(kQueryPath)).size();
    runTask(manager().unregisterLocally());
    EXPECT_FALSE(manager().isRegistered());
    EXPECT_FALSE(manager().heartbeatRunning());
    EXPECT_FALSE(manager().userId());
    EXPECT_FALSE(security::readSecure(keys::kUserId));
    EXPECT_EQ(panel.requests(QString::fromLatin1(kQueryPath)).size(), queries) << "the panel is not told";
}

TEST_F(DeviceManagerTest, ConcurrentListCallersShareOneRequest)
{
    registerAndSettle();
    panel.clearRequests();
    // Both calls are made before either is awaited. The first task has sent its request and is
    // suspended, so the second one joins it and receives the same result.
    auto first = manager().loadDeviceList();
    auto second = manager().loadDeviceList();
    const account::DeviceListResult a = runTask(std::move(first));
    const account::DeviceListResult b = runTask(std::move(second));
    EXPECT_EQ(actionRequests("device.list").size(), 1u);
    EXPECT_EQ(lastParams("device.list"), Json({{"page", 1}, {"page_size", 1000}}));
    ASSERT_TRUE(a.success);
    EXPECT_EQ(a.devices, b.devices);
    ASSERT_EQ(a.devices.size(), 1);
    EXPECT_TRUE(a.devices[0].isCurrent);
    EXPECT_EQ(a.devices[0].clientVersion, "1.1.6");

    // Once answered, the next call asks again.
    runTask(manager().loadDeviceList());
    // The request is shared while it is under way; its result is not kept as a cache.
    EXPECT_EQ(actionRequests("device.list").size(), 2u);
}

TEST_F(DeviceManagerTest, DeviceListRepliesAreReadWithTheirDefaults)
{
    const Json device = {{"device_id", "d"}};
    struct Case {
        const char *label;
        Json data;
        bool success;
        qint64 maxDevices;
        qint64 currentDevices;
        int listed;
    };
    // Without current_devices the listed devices are counted, so three entries give 3. A count
    // that is sent wins even over an empty list, as with 7. The default limit of 3 belongs to
    // readable replies: one badly typed field in one device fails the whole list and leaves both
    // numbers at 0.
    const Case cases[] = {
        {"devices without a count", {{"devices", Json::array({device, device, device})}}, true, 3, 3, 3},
        {"nothing", Json::object(), true, 3, 0, 0},
        {"count wins", {{"max_devices", 5}, {"current_devices", 7}, {"devices", Json::array()}}, true, 5, 7, 0},
        {"a device of the wrong shape", {{"devices", Json::array({{{"is_online", "yes"}}})}}, false, 0, 0, 0},
        {"devices not a list", {{"devices", device}}, false, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        replyOnce("device.list", {{"c", 0}, {"d", c.data}});
        const account::DeviceListResult result = runTask(manager().getDeviceList());
        EXPECT_EQ(result.success, c.success);
        EXPECT_EQ(result.maxDevices, c.maxDevices);
        EXPECT_EQ(result.currentDevices, c.currentDevices);
        EXPECT_EQ(result.devices.size(), c.listed);
        EXPECT_EQ(result.error, c.success ? std::nullopt : std::optional<QString>("获取设备列表失败"));
    }
    // Missing fields are filled with defaults, in contrast to the wrong type above, which is an
    // error. An absent client version is left out of the JSON and not written as empty.
    const account::DeviceInfo defaults = account::parseDeviceInfo(Json::object());
    EXPECT_EQ(defaults.deviceName, "Unknown Device");
    EXPECT_EQ(account::deviceInfoToJson(defaults).dump(),
              R"({"device_id":"","device_name":"Unknown Device","device_type":"unknown","last_active":0,)"
              R"("is_current":false,"is_online":false})");
}

TEST_F(DeviceManagerTest, RemovingADeviceAnswersWhetherThePanelTookIt)
{
    registerAndSettle();
    // An id unknown to the panel gives false and no exception.
    EXPECT_FALSE(runTask(manager().removeDevice(QStringLiteral("no-such-device"))));
    EXPECT_TRUE(runTask(manager().removeDevice(QStringLiteral("device-under-test"))));
    EXPECT_EQ(lastParams("device.remove"), Json({{"target_device_id", "device-under-test"}}));
    // The panel's own list shows that the removal took effect there, beyond the true that was
    // returned.
    EXPECT_TRUE(panel.command({{"cmd", "devices"}})["devices"].empty());
}

TEST_F(DeviceManagerTest, QueriesCarryTheIdTheDeviceIdentityMakes)
{
    // The other tests run with the fixed id "device-under-test". The stored id is deleted and the
    // process state dropped after this, so an id must be made anew from the facts set below.
    account::installDeviceIdentity();
    security::deleteSecure(keys::kDeviceId);
    restartProcess();
    facts.identifier = QStringLiteral("X");
    facts.computer.systemGuid.clear();
    const QString expected =
        account::DeviceIdentity::deriveDeviceId("X", account::DeviceFingerprint::hashHardwareId("14.2.1"));

    // The first query after the restart registers a key, and that registration already carries the
    // device id. Body, header and manager must agree on it.
    runTask(manager().getDeviceList());
    const Json keyRegistrations = panel.requests(QStringLiteral("/api/v2/key/register"));
    ASSERT_FALSE(keyRegistrations.empty());
    // The last registration is the one made after the restart; earlier ones could carry another
    // id.
    EXPECT_EQ(keyRegistrations.back()["body"]["device_id"], util::toStd(expected));
    EXPECT_EQ(actionRequests("device.list").back()["headers"]["x-device-id"], util::toStd(expected));
    EXPECT_EQ(manager().deviceId(), expected);
}

} // namespace
} // namespace solvane::test
