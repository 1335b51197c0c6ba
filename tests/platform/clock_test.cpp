/*
 * Drives timers and a sleeping coroutine by moving a manual clock forward, so minutes of clock
 * time pass without real waiting.
 */
#include "platform/clock.h"
#include "support/test_env.h"

using namespace solvane;
using namespace std::chrono_literals;

TEST(ManualClockTest, FiresDueTimersInOrder)
{
    platform::ManualClock clock;
    auto slow = clock.createTimer();
    auto fast = clock.createTimer();
    QStringList fired;
    QObject::connect(slow.get(), &platform::Timer::timeout, [&] { fired << "slow"; });
    QObject::connect(fast.get(), &platform::Timer::timeout, [&] { fired << "fast"; });
    slow->start(300s, true);
    fast->start(100s, false);

    // The single-shot timer fires at 100 s and the repeating one at 300 s and 600 s. Its next
    // turn, 900 s, lies beyond 650 s.
    clock.advance(650s);
    EXPECT_EQ(fired, QStringList({"fast", "slow", "slow"}));
    EXPECT_TRUE(slow->isActive());
    EXPECT_FALSE(fast->isActive());
}

TEST(ManualClockTest, SleepCompletesWhenAdvanced)
{
    platform::ManualClock clock;
    bool done = false;
    // The lambda outlives its coroutine: captures of a temporary lambda would dangle.
    auto body = [&]() -> QCoro::Task<> {
        co_await clock.sleep(5min);
        done = true;
    };
    auto task = body();
    // Pending events run first, which shows that the sleep does not end by itself.
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
    clock.advance(5min);
    EXPECT_TRUE(test::waitUntil([&] { return done; }, 1s));
}
