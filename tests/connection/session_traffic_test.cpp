// A session's traffic from the core's byte counters: a session joined on a
// running core counts from then on, and a core started again under the
// session (its counters back at zero) loses nothing counted before.

#include "connection/session_traffic.h"

#include <gtest/gtest.h>

#include <vector>

namespace solvane::connection {
namespace {

using engine::TrafficTotals;

TEST(SessionTrafficTest, CountsTheCoresBytesFromTheSessionsStartAcrossCoreRestarts)
{
    struct Case {
        const char *label;
        TrafficTotals start;
        std::vector<TrafficTotals> readings;
        std::int64_t uploaded;
        std::int64_t downloaded;
    };
    const Case cases[] = {
        {"a new core", {}, {{100, 2000}, {150, 5000}}, 150, 5000},
        {"a core found running", {1000, 40000}, {{1200, 40000}, {1300, 52000}}, 300, 12000},
        {"the core restarted under the session", {1000, 40000}, {{1300, 52000}, {20, 700}, {50, 900}}, 350, 12900},
        {"restarted twice", {}, {{10, 10}, {5, 5}, {7, 1}}, 17, 16},
        {"a reading that goes below zero", {}, {{-5, -1}}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        SessionTraffic traffic;
        if (c.start == TrafficTotals{})
            traffic.startFromZero();
        else
            traffic.startFrom(c.start);
        for (const TrafficTotals &reading : c.readings)
            traffic.update(reading);
        EXPECT_DOUBLE_EQ(traffic.uploadMb() * SessionTraffic::kBytesPerMb, double(c.uploaded));
        EXPECT_DOUBLE_EQ(traffic.downloadMb() * SessionTraffic::kBytesPerMb, double(c.downloaded));
    }
    EXPECT_EQ(SessionTraffic().uploadMb(), 0.0);
}

} // namespace
} // namespace solvane::connection
