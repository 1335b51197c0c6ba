#pragma once

#include <functional>

class QWidget;

namespace solvane::store {

struct SubscriptionPageState;

// The subscription tab's content for one state: header with the status badge,
// the current plan card, the plan-store header and the two-plan preview.
QWidget *buildSubscriptionContent(const SubscriptionPageState &state, const std::function<void()> &onViewAllPlans);

} // namespace solvane::store
