#pragma once

#include "engine/rust_core.h"

#include <cstdint>

namespace solvane::connection {

// A session's traffic as the core's own byte counters tell it, so the figures
// a record keeps are the bytes that passed through the proxy, however the
// poll's ticks fell. The counters start at zero with every core; when the
// core is started again under a running session (a crash recovery), what was
// counted before is kept.
class SessionTraffic {
public:
    static constexpr double kBytesPerMb = 1048576.0;

    // A session on a core that was just started: all it carries counts.
    void startFromZero() { startFrom({}); }
    // A session joined while the core already runs: only what follows counts.
    void startFrom(const engine::TrafficTotals &counters);
    // The counters' latest reading.
    void update(const engine::TrafficTotals &counters);

    double uploadMb() const { return double(m_upload.total()) / kBytesPerMb; }
    double downloadMb() const { return double(m_download.total()) / kBytesPerMb; }

private:
    class Direction {
    public:
        void startFrom(std::int64_t counter);
        void update(std::int64_t counter);
        std::int64_t total() const { return m_earlier + (m_last - m_baseline); }

    private:
        std::int64_t m_earlier = 0;  // counted on cores that have since been replaced
        std::int64_t m_baseline = 0; // the current core's counter when counting began
        std::int64_t m_last = 0;     // the current core's latest counter
    };

    Direction m_upload;
    Direction m_download;
};

} // namespace solvane::connection
