#pragma once

#include "tools/host_lookup.h"
#include "tools/network_probe.h"
#include "tools/tool_targets.h"

#include <memory>

namespace solvane::tools {

// What the tools measure against: targets and limits, the resolver and the
// interface probe. Runs keep their own copy, so a run outlives its page.
struct ToolDependencies {
    ToolTargets targets = ToolTargets::product();
    std::shared_ptr<HostLookup> lookup = HostLookup::system();
    std::shared_ptr<NetworkProbe> probe = NetworkProbe::system();
};

} // namespace solvane::tools
