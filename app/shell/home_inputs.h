#pragma once

#include "connection/home_values.h"

#include <functional>

namespace solvane::shell {

using connection::ConnectionView;
using connection::HomeAccountSummary;
using connection::HomeActions;
using connection::NodeListView;

// The values and callbacks the signed-in shell hands its home page, made anew
// on every rebuild.
struct HomeInputs {
    ConnectionView connection;
    NodeListView nodeList;
    HomeAccountSummary summary;
    HomeActions actions;
    std::function<void()> onOpenHistory;
};

} // namespace solvane::shell
