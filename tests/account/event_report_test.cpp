// Security events against the fake panel: batches of 50, a failed batch kept
// for the next 300 s tick, realtime events sent at once, and the pinning
// failures that become realtime events.
#include "account_test_env.h"

#include "account/event_report_service.h"
#include "net/http_certificate_pinning.h"

namespace solvane::test {
namespace {

using account::EventReportService;
using account::SecurityEventType;
using namespace std::chrono_literals;

// The tests share one service instance and one global clock, so both are put in a known state
// before each test and released after it; without that, events left in the buffer by one test
// would count in the next.
class EventReportTest : public AccountEnvironment {
protected:
    void SetUp() override
    {
        AccountEnvironment::SetUp();
        platform::Clock::setInstance(&clock);
        EventReportService::resetInstance();
        // The tests dereference deviceId() without a check, so the device state has to be loaded
        // first.
        runTask(manager().loadDeviceState());
    }
    void TearDown() override
    {
        EventReportService::resetInstance();
        net::CertificatePinning::setFailureHook({});
        // The clock is a member of this fixture and the global holds only its address, so it is
        // cleared before the fixture is destroyed.
        platform::Clock::setInstance(nullptr);
        AccountEnvironment::TearDown();
    }

    // Each event is recorded to its end before the next, with the realtime flag off. The number n
    // restarts at 0 in every call.
    void record(int count)
    {
        for (int i = 0; i < count; ++i)
            runTask(EventReportService::instance().recordEvent(util::Json{{"n", i}}, SecurityEventType::certPinningFailed,
                                                               false));
    }

    // Now: the panel's replies are checked against the clock.
    platform::ManualClock clock{QDateTime::currentMSecsSinceEpoch()};
    qint64 nowSeconds() const { return clock.nowMs() / 1000; }
};

TEST_F(EventReportTest, TheFiftiethEventSendsOneBatchAndAFailedBatchWaitsForTheTick)
{
    record(49);
    EXPECT_TRUE(actionRequests("device.events").empty());
    EXPECT_EQ(EventReportService::instance().buffer().size(), 49);

    gatewayOnce("device.events", 500);
    record(1);
    ASSERT_EQ(actionRequests("device.events").size(), 1u);
    EXPECT_EQ(EventReportService::instance().buffer().size(), 50) << "a failed upload keeps every event";

    // The retry takes 50 of the 53 events, so 53 - 50 = 3 stay behind.
    record(3);
    EXPECT_EQ(actionRequests("device.events").size(), 2u) << "53 waiting: the first 50 go";
    EXPECT_EQ(EventReportService::instance().buffer().size(), 3);
    const util::Json batch = lastParams("device.events");
    EXPECT_EQ(batch["device_id"], util::toStd(*manager().deviceId()));
    ASSERT_EQ(batch["events"].size(), 50u);
    // The oldest event leads the batch. The clock has not moved since it was recorded, so its
    // timestamp still equals nowSeconds().
    EXPECT_EQ(batch["events"][0], util::Json({{"event_type", "cert_pinning_failed"},
                                              {"timestamp", nowSeconds()},
                                              {"event_data", {{"n", 0}}}}));

    // Three events are too few to fill a batch, so only the tick can send them. That makes the
    // third request, after the failed one and its retry.
    clock.advance(EventReportService::kFlushPeriod);
    ASSERT_TRUE(waitUntil([&] { return EventReportService::instance().buffer().isEmpty(); }));
    EXPECT_EQ(actionRequests("device.events").size(), 3u);
}

TEST_F(EventReportTest, ARealtimeEventIsSentAtOnceAndNeverBuffered)
{
    account::installPinningFailureReporter();
    net::CertificatePinning pinning({QStringLiteral("sha256/AAAA")}, [] { return QStringList{"pinned.example"}; });
    // The bytes cannot match the pin and the host is on the pinned list, so the check fails and
    // the installed reporter turns the failure into an event.
    pinning.verifyCertificate(QByteArray("not a certificate"), QStringLiteral("pinned.example"));

    ASSERT_TRUE(waitUntil([&] { return !actionRequests("device.event").empty(); }));
    const util::Json sent = lastParams("device.event");
    EXPECT_EQ(sent["device_id"], util::toStd(*manager().deviceId()));
    EXPECT_EQ(sent["event_type"], "cert_pinning_failed");
    EXPECT_EQ(sent["timestamp"], nowSeconds());
    EXPECT_FALSE(sent.contains("event_level")) << "the pinning report gives no level";
    EXPECT_EQ(sent["event_data"]["host"], "pinned.example");
    EXPECT_TRUE(EventReportService::instance().buffer().isEmpty());
    EXPECT_TRUE(actionRequests("device.events").empty());

    // The full JSON form names the level and the realtime flag.
    const account::AnomalyDetectionEvent event{"dev", SecurityEventType::certPinningFailed, std::nullopt, 5,
                                               util::Json::object(), std::nullopt, true};
    // Neither optional is set, yet the level reads critical: it is derived from the event type.
    // Empty event data leaves no key, and comparing the dumped text also fixes the order of the
    // keys.
    EXPECT_EQ(event.toJson().dump(),
              R"({"device_id":"dev","event_type":"cert_pinning_failed","event_level":"critical","timestamp":5,"is_realtime":true})");
    EXPECT_EQ(event.toString().toStdString(),
              "AnomalyDetectionEvent(deviceId: dev, type: cert_pinning_failed, level: critical, ts: 5)");
}

} // namespace
} // namespace solvane::test
