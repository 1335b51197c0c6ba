#pragma once

#include "panel/panel_records.h"
#include "store/page_body.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace solvane::store {

struct PlanStorePageState {
    bool loading = true;
    std::optional<QString> error;
    QList<panel::Plan> plans;
};

// Every plan on sale as a card with traffic, features and price; a tap hands
// the plan to the shell, which opens the checkout. The list is fetched on every
// load; the refresh button and F5 load it again.
class PlanStorePage : public PageBody {
    Q_OBJECT
public:
    // embedded: inside the shell, which draws the header; otherwise the page
    // brings its own title bar.
    PlanStorePage(std::function<void(const panel::Plan &)> onSelectPlan, bool embedded, QWidget *parent = nullptr);

    const PlanStorePageState &state() const { return m_state; }
    // Loads the list again (the refresh button, F5).
    void refresh();

private:
    QCoro::Task<> loadPlanStore();
    void rebuild();
    QWidget *planList();

    std::function<void(const panel::Plan &)> m_onSelectPlan;
    bool m_embedded;
    PlanStorePageState m_state;
};

} // namespace solvane::store
