/*
 * Keeps one state record for the account tab and turns it into a loading, error or content body.
 * Values come from two sides: updateInputs merges what the shell hands in, while loadProfileData
 * fills in cached figures, draws, fetches and draws again. rebuild puts the state on screen, so
 * members it reads must be set before it is called. Loads and theme changes are coroutines that
 * can resume after the page is gone, which is why they hold a QPointer to it.
 */
#include "store/profile_page.h"

#include "diagnostics/error_hooks.h"
#include "l10n/app_locale.h"
#include "panel/panel_data_cache.h"
#include "panel/tern_v2_core_api.h"
#include "platform/clock.h"
#include "settings/settings_service.h"
#include "store/profile_content.h"
#include "store/store_widgets.h"
#include "ui/theme_access.h"
#include "util/logger.h"
#include "util/settled_task.h"

#include <QDateTime>
#include <QPointer>

#include <vector>

namespace solvane::store {
namespace {

const QString kProfilePageTag = QStringLiteral("ProfilePage");
// Binary gigabytes (1024 cubed): 1610612736 bytes become 1.5.
constexpr double kBytesPerGb = 1073741824.0;
constexpr double kProfilePageCentsPerUnit = 100.0;

bool nonEmpty(const std::optional<QString> &text) { return text && !text->isEmpty(); }

void applyTraffic(ProfilePageState &state, const panel::SubscriptionInfo &info)
{
    state.totalGb = double(info.total) / kBytesPerGb;
    state.usedGb = double(info.upload + info.download) / kBytesPerGb;
    const qint64 nowSeconds = platform::Clock::instance().nowMs() / 1000;
    // The end is exclusive: with expires at 1000, second 999 is active and second 1000 is not.
    // Zero means no end.
    state.active = info.expires == 0 || nowSeconds < info.expires;
}

// Stands in for an absent loader, so that the load can await the same task type either way.
QCoro::Task<std::optional<DeviceUsage>> noDeviceUsage() { co_return std::nullopt; }

// The page's actions, each present or not: a row shows only for an action it has.
using ProfileAction = std::function<void()> ProfilePage::Inputs::*;
// Both shownRows and forwardingInputs walk this table. A new action in Inputs must be added here
// too, or its appearance triggers no rebuild and the content keeps an outdated callback.
constexpr ProfileAction kProfileActions[] = {
    &ProfilePage::Inputs::onOpenDevices,    &ProfilePage::Inputs::onOpenOrders,
    &ProfilePage::Inputs::onOpenSettings,   &ProfilePage::Inputs::onOpenAnnouncements,
    &ProfilePage::Inputs::onOpenTools,      &ProfilePage::Inputs::onOpenHelp,
    &ProfilePage::Inputs::onOpenTerms,      &ProfilePage::Inputs::onOpenPrivacy,
    &ProfilePage::Inputs::onCheckForUpdate, &ProfilePage::Inputs::onLogout,
};

// Records presence only, because std::function objects cannot be compared with each other. The
// fixed table order makes two results comparable.
std::vector<bool> shownRows(const ProfilePage::Inputs &inputs)
{
    std::vector<bool> shown;
    for (const ProfileAction action : kProfileActions)
        shown.push_back(bool(inputs.*action));
    return shown;
}

} // namespace

ProfilePage::ProfilePage(Inputs inputs, QWidget *parent)
    : PageBody(parent)
    , m_inputs(std::move(inputs))
    , m_api(std::make_shared<panel::TernV2CoreApi>(panel::constructTernV2CoreApi()))
{
    m_state.email = m_inputs.email;
    m_state.planName = m_inputs.planName;
    m_state.balance = m_inputs.balance;
    m_state.expiryDate = m_inputs.expiryDate;
    onRefreshKey([this] { refresh(); });
    ui::followLocale(this, [this] { rebuild(); });
    // Comes last because the coroutine runs at once up to its first wait, reading the state and
    // drawing it.
    refresh();
}

ProfilePage::~ProfilePage() = default;

void ProfilePage::updateInputs(Inputs inputs)
{
    // The shell hands new inputs on every change of its own (a latency result,
    // a keystroke in the search): the content is built again only when what it
    // shows differs, so that its scroll position and a click in progress survive.
    const ProfilePageState shownBefore = m_state;
    if (nonEmpty(inputs.planName) && inputs.planName != m_inputs.planName)
        m_state.planName = inputs.planName;
    if (nonEmpty(inputs.expiryDate) && inputs.expiryDate != m_inputs.expiryDate)
        m_state.expiryDate = inputs.expiryDate;
    // The shell reloads its user data after a purchase; its new figures win.
    if (inputs.email && inputs.email != m_inputs.email)
        m_state.email = inputs.email;
    // Compared with the previous input, not with the shown value: if the shell said 5 and a load
    // found 12, another 5 from the shell leaves 12 in place.
    if (inputs.balance != m_inputs.balance)
        m_state.balance = inputs.balance;
    // Must precede the move below, which overwrites the old inputs. The move in turn precedes
    // rebuild, which copies m_inputs.
    const bool rowsChanged = shownRows(inputs) != shownRows(m_inputs);
    m_inputs = std::move(inputs);
    if (rowsChanged || m_state != shownBefore)
        rebuild();
}

void ProfilePage::refresh() { diagnostics::runDetached(loadProfileData()); }

QCoro::Task<> ProfilePage::loadProfileData()
{
    QPointer<ProfilePage> self(this);
    panel::PanelDataCache &cache = panel::PanelDataCache::instance();
    // A copy, so the figures stay usable here whatever happens to the cache during the waits.
    std::optional<panel::SubscriptionInfo> cached;
    if (const std::shared_ptr<panel::SubscriptionInfo> slot = cache.subscriptionInfo())
        cached = *slot;
    // With an e-mail or a cached subscription there is something to show, so the content stays
    // visible while the load runs.
    m_state.loading = !(m_inputs.email.has_value() || cached);
    m_state.error.reset();
    if (cached)
        applyTraffic(m_state, *cached);
    if (cache.devices() && cache.deviceLimit()) {
        // An array of three entries counts as 3, and any other JSON value as 0.
        m_state.deviceCount = cache.devices()->is_array() ? qint64(cache.devices()->size()) : 0;
        m_state.deviceLimit = *cache.deviceLimit();
    }
    rebuild();

    std::exception_ptr failure;
    std::optional<panel::SubscriptionInfo> fresh;
    std::optional<panel::UserInfo> user;
    // Holds the API for the running requests even if the page is destroyed meanwhile.
    const std::shared_ptr<panel::TernV2CoreApi> api = m_api;
    std::optional<QCoro::Task<>> subscriptionTask;
    std::optional<QCoro::Task<>> userTask;
    // Started together, each runs until its first wait.
    if (cache.isSubscriptionInfoStale())
        subscriptionTask.emplace(util::settle(api->fetchSubscriptionInfo(), fresh, failure));
    if (!m_inputs.email)
        userTask.emplace(util::settle(api->getUserInfo(), user, failure));
    // The loader is taken from m_inputs before the first co_await, while the page surely exists.
    QCoro::Task<std::optional<DeviceUsage>> deviceTask =
        m_inputs.loadDeviceUsage ? m_inputs.loadDeviceUsage() : noDeviceUsage();
    // The tasks are already running, so awaiting them in turn takes about as long as the slowest:
    // 200 ms and 300 ms end after roughly 300 ms.
    if (subscriptionTask)
        co_await std::move(*subscriptionTask);
    if (userTask)
        co_await std::move(*userTask);
    const std::optional<DeviceUsage> devices = co_await std::move(deviceTask);

    // Both settled requests share this one slot. A failure of either skips the whole merge below,
    // including an answer that did arrive.
    if (failure) {
        const QString text = failureText(failure);
        util::logLine(kProfilePageTag, QStringLiteral("Load error: ") + text);
        if (!self)
            co_return;
        // Cached figures are already on screen and stay there; the error body is for having none.
        if (!cached)
            m_state.error = text;
    } else {
        // Looked up again: the process-wide cache may have been replaced while the requests ran.
        panel::PanelDataCache &current = panel::PanelDataCache::instance();
        // Fetched answers reach the cache before the page is checked, so they are kept even when
        // the page has closed.
        if (fresh) {
            current.cacheSubscriptionInfo(*fresh);
            cached = fresh;
        }
        if (devices)
            current.cacheDevices(devices->devices, devices->limit);
        if (!self)
            co_return;
        if (user) {
            m_state.email = user->email;
            // The panel's balance is in cents: 1250 becomes 12.5.
            m_state.balance = double(user->balance) / kProfilePageCentsPerUnit;
        }
        if (devices) {
            m_state.deviceCount = devices->count;
            // As on the device page, 0 or less means no limit and is shown as such.
            m_state.deviceLimit = devices->limit;
        }
        if (cached) {
            // Applied again even without a fresh answer, which judges the expiry by the time after
            // the waits.
            applyTraffic(m_state, *cached);
            // A date from the shell wins. Otherwise the old one is cleared first, so a
            // subscription without an end shows none. The day is local: 86400 gives 1970-01-02 in
            // UTC but 1970-01-01 five hours west.
            if (!nonEmpty(m_inputs.expiryDate)) {
                m_state.expiryDate.reset();
                if (cached->expires > 0)
                    m_state.expiryDate =
                        QDateTime::fromSecsSinceEpoch(cached->expires).toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
            }
            // Tests the shown name, so one found earlier stays. Without any name the plan's number
            // serves, such as "7".
            if (!nonEmpty(m_state.planName))
                m_state.planName = nonEmpty(cached->planName) ? *cached->planName : QString::number(cached->planId);
        }
    }
    m_state.loading = false;
    rebuild();
    // Counted before the signal, so a listener that reads loadsFinished finds this load included.
    ++m_loadsFinished;
    Q_EMIT loadFinished();
}

ProfilePage::Inputs ProfilePage::forwardingInputs()
{
    // The content keeps its callbacks while later inputs replace the page's:
    // each calls the page's latest one.
    Inputs forwarding = m_inputs;
    for (const ProfileAction action : kProfileActions) {
        if (forwarding.*action) {
            // Replaces only callbacks that exist, which keeps the set of rows unchanged. The inner
            // check covers later inputs that no longer have the action.
            forwarding.*action = [this, action] {
                if (m_inputs.*action)
                    (m_inputs.*action)();
            };
        }
    }
    return forwarding;
}

void ProfilePage::rebuild()
{
    const QString retry = l10n::appL10n().retry();
    // Loading is tested first and hides an error; an error in turn hides the content.
    if (m_state.loading)
        setBody(loadingBody(retry));
    else if (m_state.error)
        setBody(errorBody(*m_state.error, retry, [this] { refresh(); }));
    else
        setBody(buildProfileContent(m_state, forwardingInputs(),
                                    {[this] { refresh(); },
                                     [this](settings::AppThemeMode mode) { diagnostics::runDetached(chooseTheme(mode)); }},
                                    ui::isCompactWidth(this)));
}

// Waits until the setting is stored and then redraws, provided the page still exists.
QCoro::Task<> ProfilePage::chooseTheme(settings::AppThemeMode mode)
{
    QPointer<ProfilePage> self(this);
    QCoro::Task<> storing = settings::SettingsService::instance().setThemeMode(mode);
    co_await std::move(storing);
    if (self)
        rebuild();
}

} // namespace solvane::store
