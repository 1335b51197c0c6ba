/*
 * Holds the subscription tab's state and shows a loading, error or content body for it. The
 * constructor seeds the state from the shell's inputs, shows a first body and starts a detached
 * load, which takes the active flag from the cache, fetches the plans and lets deriveFromCache
 * fill the texts the shell did not give. updateInputs merges later shell values into the same
 * state, and changes reach the screen through rebuild. The load can outlive the page, so it checks
 * a QPointer after waiting before it touches a member.
 */
#include "store/subscription_page.h"

#include "diagnostics/error_hooks.h"
#include "panel/panel_api.h"
#include "panel/panel_data_cache.h"
#include "platform/clock.h"
#include "settings/settings_service.h"
#include "store/plan_pricing.h"
#include "store/store_widgets.h"
#include "store/subscription_content.h"
#include "util/logger.h"

#include <QDateTime>
#include <QPointer>

#include <algorithm>

namespace solvane::store {
namespace {

const QString kSubscriptionPageTag = QStringLiteral("SubscriptionPage");
// Retry is the same English word in every language on this page.
const QString kSubscriptionPageRetryLabel = QStringLiteral("Retry");

// An absent text and an empty one count the same: neither replaces a shown value.
bool hasText(const std::optional<QString> &text) { return text && !text->isEmpty(); }

// The day depends on the local time zone: an instant late in the evening UTC is already the next
// day further east.
QString localDate(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

SubscriptionPage::SubscriptionPage(Inputs inputs, QWidget *parent)
    : PageBody(parent)
    , m_inputs(std::move(inputs))
{
    if (hasText(m_inputs.planName))
        m_state.planName = *m_inputs.planName;
    if (hasText(m_inputs.expiryDate))
        m_state.expiryDate = *m_inputs.expiryDate;
    m_state.totalGb = m_inputs.totalGb;
    m_state.usedGb = m_inputs.usedGb;

    // The content reads its texts and colours while being built, so changed settings need a new
    // build. Passing this as context ends the connection with the page.
    connect(&settings::SettingsService::instance(), &settings::SettingsService::changed, this, [this] { rebuild(); });
    rebuild();
    diagnostics::runDetached(loadSubscriptionPage());
}

SubscriptionPage::~SubscriptionPage() = default;

void SubscriptionPage::updateInputs(Inputs inputs)
{
    // The shell hands new inputs on every change of its own (a latency result,
    // a keystroke in the search): the content is built again only when what it
    // shows differs, so that its scroll position and a click in progress survive.
    bool shownChanged = false;
    // Writes a value and notes the change only when it differs from the one shown.
    const auto show = [&shownChanged](auto &shown, const auto &value) {
        if (shown != value) {
            shown = value;
            shownChanged = true;
        }
    };
    // An empty or repeated text is skipped, so a name that deriveFromCache filled in stays.
    if (hasText(inputs.planName) && inputs.planName != m_inputs.planName)
        show(m_state.planName, *inputs.planName);
    if (hasText(inputs.expiryDate) && inputs.expiryDate != m_inputs.expiryDate)
        show(m_state.expiryDate, *inputs.expiryDate);
    if (inputs.totalGb != m_inputs.totalGb)
        show(m_state.totalGb, inputs.totalGb);
    if (inputs.usedGb != m_inputs.usedGb)
        show(m_state.usedGb, inputs.usedGb);
    // Only having a callback or not matters: the function from viewAllPlans looks up the current
    // one on each click, so swapping one for another needs no rebuild.
    if (bool(inputs.onViewAllPlans) != bool(m_inputs.onViewAllPlans))
        shownChanged = true;
    // Stored after the comparisons, which need the old inputs, and before rebuild, which reads the
    // new ones through viewAllPlans.
    m_inputs = std::move(inputs);
    if (shownChanged)
        rebuild();
}

QCoro::Task<> SubscriptionPage::loadSubscriptionPage()
{
    QPointer<SubscriptionPage> self(this);
    const std::shared_ptr<panel::SubscriptionInfo> cached = panel::PanelDataCache::instance().subscriptionInfo();
    if (cached) {
        const qint64 now = platform::Clock::instance().nowMs() / 1000;
        // An expiry of 0 never runs out. Otherwise the plan ends at the very second: with expires
        // 1000 it is active at 999 and not at 1000.
        m_state.active = cached->expires == 0 || now < cached->expires;
    }
    // The loading body appears only when there is nothing to show yet; a given plan name, even an
    // empty one, or a cached record keeps the content visible.
    m_state.loading = !(m_inputs.planName.has_value() || cached);
    m_state.error.reset();
    rebuild();
    try {
        co_await fetchSubscriptionPageData(cached);
        if (!self)
            co_return;
    } catch (...) {
        if (!self)
            co_return;
        const QString failure = failureText(std::current_exception());
        // With a cached record the content stays and the failure is only logged.
        if (!cached)
            m_state.error = failure;
        util::logLine(kSubscriptionPageTag, QStringLiteral("Load error: ") + failure);
    }
    m_state.loading = false;
    rebuild();
}

QCoro::Task<> SubscriptionPage::fetchSubscriptionPageData(std::shared_ptr<panel::SubscriptionInfo> cached)
{
    QPointer<SubscriptionPage> self(this);
    if (!m_state.plans.isEmpty()) {
        util::logLine(kSubscriptionPageTag, QStringLiteral("v2: All data cached, plans count: %1").arg(m_state.plans.size()));
        co_return;
    }
    util::logLine(kSubscriptionPageTag, QStringLiteral("v2: Loading subscribe=false, plans=true"));
    const QList<util::Json> items = co_await panel::panelApi().fetchPlans();
    if (!self)
        co_return;
    if (!items.isEmpty()) {
        // Has to come before deriveFromCache, which looks the plan's name up in this list.
        m_state.plans = parsePlansLenient(items, true);
        util::logLine(kSubscriptionPageTag, QStringLiteral("v2: Got %1 plans from API").arg(m_state.plans.size()));
    }
    if (cached)
        deriveFromCache(*cached);
}

void SubscriptionPage::deriveFromCache(const panel::SubscriptionInfo &cached)
{
    if (!hasText(m_inputs.planName) || m_state.planName.isEmpty()) {
        auto match = std::find_if(m_state.plans.cbegin(), m_state.plans.cend(),
                                  [&](const panel::Plan &plan) { return plan.id == cached.planId; });
        // The name comes from the fetched plan, else from the cached record, else it is the id as
        // text, such as 7.
        if (match != m_state.plans.cend())
            m_state.planName = match->name;
        else
            m_state.planName = hasText(cached.planName) ? *cached.planName : QString::number(cached.planId);
    }
    if (!hasText(m_inputs.expiryDate) || m_state.expiryDate.isEmpty())
        m_state.expiryDate = cached.expires < 1 ? QString() : localDate(cached.expires);
}

std::function<void()> SubscriptionPage::viewAllPlans()
{
    if (!m_inputs.onViewAllPlans)
        return {};
    // Through the page: content kept across new inputs calls the latest callback.
    return [this] {
        // Checked again at click time, since calling an empty std::function throws.
        if (m_inputs.onViewAllPlans)
            m_inputs.onViewAllPlans();
    };
}

void SubscriptionPage::rebuild()
{
    // Loading wins over an error, and an error over the content.
    if (m_state.loading)
        setBody(loadingBody(kSubscriptionPageRetryLabel));
    else if (m_state.error)
        setBody(errorBody(*m_state.error, kSubscriptionPageRetryLabel, [this] { diagnostics::runDetached(loadSubscriptionPage()); }));
    else
        setBody(buildSubscriptionContent(m_state, viewAllPlans()));
}

} // namespace solvane::store
