/*
 * Shows the plans on sale and redraws the page from a small load state. Loading sets the state,
 * redraws, waits for the panel and redraws again; a settings change redraws from the same state
 * without a new fetch. Each redraw builds the body from scratch and hands it to setBody, so
 * anything that must survive belongs in the state, not in a widget.
 */
#include "store/plan_store_page.h"

#include "diagnostics/error_hooks.h"
#include "l10n/app_locale.h"
#include "panel/panel_api.h"
#include "settings/settings_service.h"
#include "store/plan_pricing.h"
#include "store/plan_store_card.h"
#include "store/store_widgets.h"

#include <QPointer>
#include <QShortcut>
#include <QVBoxLayout>

namespace solvane::store {

PlanStorePage::PlanStorePage(std::function<void(const panel::Plan &)> onSelectPlan, bool embedded, QWidget *parent)
    : PageBody(parent)
    , m_onSelectPlan(std::move(onSelectPlan))
    , m_embedded(embedded)
{
    auto *refreshKey = new QShortcut(QKeySequence::Refresh, this);
    refreshKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refreshKey, &QShortcut::activated, this, [this] {
        // F5 is ignored during a load, so holding it down starts no second fetch.
        if (!m_state.loading)
            refresh();
    });
    connect(&settings::SettingsService::instance(), &settings::SettingsService::changed, this, [this] { rebuild(); });
    // The coroutine runs up to its first suspension at once, so the loading body is in place when
    // the constructor ends.
    diagnostics::runDetached(loadPlanStore());
}

void PlanStorePage::refresh() { diagnostics::runDetached(loadPlanStore()); }

QCoro::Task<> PlanStorePage::loadPlanStore()
{
    // The page may be destroyed while the fetch is pending; self is tested before any member is
    // touched again.
    QPointer<PlanStorePage> self(this);
    m_state.loading = true;
    m_state.error.reset();
    rebuild();
    try {
        const QList<util::Json> items = co_await panel::panelApi().fetchPlans();
        if (!self)
            co_return;
        // Replaced only on success; after a failure the earlier plans stay in the state, hidden
        // behind the error body.
        m_state.plans = parsePlansLenient(items, false);
    } catch (...) {
        if (!self)
            co_return;
        m_state.error = failureMessage(std::current_exception());
    }
    m_state.loading = false;
    rebuild();
}

void PlanStorePage::rebuild()
{
    const auto &texts = l10n::appL10n();
    QWidget *content = nullptr;
    if (m_state.loading)
        content = loadingBody(texts.retry());
    else if (m_state.error)
        content = errorBody(*m_state.error, texts.retry(), [this] { refresh(); });
    else if (m_state.plans.isEmpty())
        content = emptyBody(texts.noPlansAvailable());
    else
        content = planList();
    if (m_embedded) {
        setBody(content);
        return;
    }
    setBody(titledPage(texts.planStore(), content, [this] { closePage(this); }, [this] { refresh(); }));
}

QWidget *PlanStorePage::planList()
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 16, 24, 24);
    layout->setSpacing(16);
    if (m_embedded)
        layout->addWidget(refreshButton([this] { refresh(); }), 0, Qt::AlignRight);
    for (int i = 0; i < m_state.plans.size(); ++i) {
        // Copied into the lambda, as a later load replaces the list.
        const panel::Plan plan = m_state.plans.at(i);
        layout->addWidget(new PlanStoreCard(plan, i == 0, [this, plan] {
            if (m_onSelectPlan)
                m_onSelectPlan(plan);
        }));
    }
    layout->addStretch(1);
    return scrollingColumn(column);
}

} // namespace solvane::store
