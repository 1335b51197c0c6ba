#pragma once

#include "panel/panel_records.h"

#include <QWidget>

#include <functional>

namespace solvane::store {

// One plan of the store: name, feature summary, traffic chip, lowest price and
// a "Buy Now" label; a tap anywhere selects the plan. The first card of the
// list is highlighted with the brand gradient.
class PlanStoreCard : public QWidget {
    Q_OBJECT
public:
    PlanStoreCard(const panel::Plan &plan, bool highlighted, std::function<void()> onTap, QWidget *parent = nullptr);

    // Runs the tap, as a click would.
    void activate();

private:
    std::function<void()> m_onTap;
};

} // namespace solvane::store
