#pragma once

#include <chrono>

namespace solvane::engine {

// How often the controllers poll the traffic rates, and the interval in
// seconds by which a rate in MB/s becomes megabytes per tick.
class StatsPollTiming {
public:
    static const StatsPollTiming &instance()
    {
        static const StatsPollTiming timing;
        return timing;
    }

    std::chrono::milliseconds interval() const { return std::chrono::milliseconds(500); }
    double tickFactor() const { return 0.5; }
};

} // namespace solvane::engine
