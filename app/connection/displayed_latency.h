#pragma once

#include "engine/share_links.h"
#include "panel/airport_config.h"

#include <optional>

namespace solvane::connection {

// The provider's latency multiplier when it is a finite number above 0, else 1
// (also without a configuration).
double latencyMultiplier(const std::optional<panel::AirportConfig> &config);
// The multiplier of the airport configuration in force.
double currentLatencyMultiplier();

// The latency the list shows for a measured one: a value of 0 or more scaled by
// the multiplier, rounded half away from zero, at least 1; a failed (negative)
// value as it is; none stays none.
std::optional<int> scaledLatency(std::optional<int> latencyMs, double multiplier = currentLatencyMultiplier());

// Index of the node with the smallest displayed latency among those measured at
// 0 or more; ties go to the earlier node. None when no node was measured.
std::optional<qsizetype> bestNodeIndex(const engine::NodeList &nodes, double multiplier);

} // namespace solvane::connection
