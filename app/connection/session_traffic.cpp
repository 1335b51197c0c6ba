/*
 * Counts a session's bytes per direction from absolute counter readings; a session must be started
 * before its updates mean anything.
 */
#include "connection/session_traffic.h"

#include <algorithm>

namespace solvane::connection {

void SessionTraffic::startFrom(const engine::TrafficTotals &counters)
{
    m_upload.startFrom(counters.uploadedBytes);
    m_download.startFrom(counters.downloadedBytes);
}

void SessionTraffic::update(const engine::TrafficTotals &counters)
{
    m_upload.update(counters.uploadedBytes);
    m_download.update(counters.downloadedBytes);
}

void SessionTraffic::Direction::startFrom(std::int64_t counter)
{
    m_earlier = 0;
    m_baseline = std::max<std::int64_t>(counter, 0);
    m_last = m_baseline;
}

void SessionTraffic::Direction::update(std::int64_t counter)
{
    counter = std::max<std::int64_t>(counter, 0);
    // Started at 100 and read at 250, the total is 150; a reading of 30 then moves 150 to
    // m_earlier, giving 180.
    if (counter < m_last) {
        // A new core counts from zero: keep what the old one carried.
        m_earlier += m_last - m_baseline;
        m_baseline = 0;
    }
    m_last = counter;
}

} // namespace solvane::connection
