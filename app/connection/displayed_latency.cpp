/*
 * Turns measured latencies into displayed ones and picks the best node by the displayed figure, so
 * the choice agrees with the scaled numbers.
 */
#include "connection/displayed_latency.h"

#include "panel/airport_service.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace solvane::connection {

double latencyMultiplier(const std::optional<panel::AirportConfig> &config)
{
    if (!config)
        return 1.0;
    const double multiplier = config->features.latencyMultiplier;
    return std::isfinite(multiplier) && multiplier > 0 ? multiplier : 1.0;
}

double currentLatencyMultiplier() { return latencyMultiplier(panel::AirportService::instance().config()); }

std::optional<int> scaledLatency(std::optional<int> latencyMs, double multiplier)
{
    if (!latencyMs || *latencyMs < 0)
        return latencyMs;
    // A caller may pass its own multiplier, so the test in latencyMultiplier() does not cover this
    // value.
    if (!std::isfinite(multiplier) || multiplier <= 0)
        multiplier = 1.0;
    // Clamped before rounding: a huge multiplier must not overflow the integer.
    const double scaled = std::min(double(*latencyMs) * multiplier, double(std::numeric_limits<int>::max()));
    // 45 ms at 1.5 is 67.5 and gives 68; 30 ms at 0.01 rounds to 0 and is raised to 1.
    return std::max(1, static_cast<int>(std::lround(scaled)));
}

std::optional<qsizetype> bestNodeIndex(const engine::NodeList &nodes, double multiplier)
{
    std::optional<qsizetype> best;
    std::optional<int> bestLatency;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const std::optional<int> measured = nodes[i].latencyMs;
        if (!measured || *measured < 0)
            continue;
        // Compared after rounding: at 0.1, 42 ms and 38 ms both become 4, so the earlier node
        // stays.
        const int shown = *scaledLatency(measured, multiplier);
        if (!bestLatency || shown < *bestLatency) {
            best = i;
            bestLatency = shown;
        }
    }
    return best;
}

} // namespace solvane::connection
