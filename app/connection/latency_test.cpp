#include "connection/latency_test.h"

namespace solvane::connection {

LatencyTest &LatencyTest::instance()
{
    static LatencyTest latencyTest;
    return latencyTest;
}

} // namespace solvane::connection
