/*
 * Loads the account's figures and fills the cache for other pages, running independent requests
 * side by side as coroutines. loadUserData tries everything at once and applies it under a single
 * changed(); if either half fails, it fetches the two halves again separately, so that one can
 * succeed without the other. The object may be destroyed while a load is suspended, so members are
 * touched after a wait only once a QPointer has confirmed that it still exists.
 */
#include "shell/shell_user_data.h"

#include "account/device_manager.h"
#include "diagnostics/error_hooks.h"
#include "panel/notice_service.h"
#include "panel/panel_api.h"
#include "panel/panel_data_cache.h"
#include "util/logger.h"
#include "util/settled_task.h"

#include <QDateTime>
#include <QPointer>

namespace solvane::shell {
namespace {

const QString kShellUserDataTag = QStringLiteral("RootShellNew");

void logFailure(const QString &what, std::exception_ptr error)
{
    util::logLine(kShellUserDataTag, what + diagnostics::describeException(error));
}

// Gives the date in the computer's local time zone, so the same second can fall on different days
// on two machines. Month and day are padded to two digits: 7 March 2025 becomes "2025-03-07".
QString calendarDate(qint64 secondsSinceEpoch)
{
    const QDate date = QDateTime::fromSecsSinceEpoch(secondsSinceEpoch).date();
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

} // namespace

void AccountFigures::applyUserInfo(const panel::UserInfo &info)
{
    userInfo = info;
    // The panel sends hundredths of a currency unit: 1250 becomes 12.5.
    balance = double(info.balance) / 100.0;
}

void AccountFigures::applySubscriptionInfo(const panel::SubscriptionInfo &info, const QList<panel::Plan> &plans)
{
    // Bytes to binary gigabytes: 107374182400 / 1073741824 = 100. Upload and download both count
    // as used, and each is converted to double before the sum, so the addition cannot overflow an
    // integer.
    totalGb = double(info.total) / ShellUserData::kBytesPerGb;
    usedGb = (double(info.upload) + double(info.download)) / ShellUserData::kBytesPerGb;
    // The name in the plan list wins. A plan that is not in the list falls back to the name sent
    // with the subscription, and without one to the plan's number, so an unlisted plan 7 with no
    // name shows as "7".
    const auto match = std::find_if(plans.begin(), plans.end(), [&](const panel::Plan &plan) { return plan.id == info.planId; });
    if (match != plans.end())
        planName = match->name;
    else
        planName = info.planName.value_or(QString::number(info.planId));
    // An expiry of 0 or below means no end date and is stored as an empty string, which differs
    // from the unset optional that stands for "not loaded yet".
    expiryDate = info.expires < 1 ? QString() : calendarDate(info.expires);
}

panel::Plan parsePlanLenient(const util::Json &map)
{
    try {
        return panel::planFromJson(map);
    } catch (const std::exception &) {
        // Reads field by field after the strict parser has thrown. A missing id or transfer_enable
        // becomes 0 and a missing name an empty string, while content and the prices stay unset,
        // so a missing price can be told from a price of 0.
        panel::Plan plan;
        plan.id = util::jsonInt(map, "id").value_or(0);
        plan.name = util::jsonString(map, "name").value_or(QString());
        plan.transferEnable = util::jsonInt(map, "transfer_enable").value_or(0);
        plan.content = util::jsonString(map, "content");
        plan.monthPrice = util::jsonInt(map, "month_price");
        plan.quarterPrice = util::jsonInt(map, "quarter_price");
        plan.halfYearPrice = util::jsonInt(map, "half_year_price");
        plan.yearPrice = util::jsonInt(map, "year_price");
        return plan;
    }
}

ShellUserData::ShellUserData(QObject *parent)
    : QObject(parent)
{
}

QCoro::Task<QList<panel::Plan>> ShellUserData::fetchPlans()
{
    const QList<util::Json> maps = co_await panel::panelApi().fetchPlans();
    QList<panel::Plan> plans;
    plans.reserve(maps.size());
    for (const util::Json &map : maps)
        plans.append(parsePlanLenient(map));
    co_return plans;
}

// Static, with the API object passed by value: the coroutine frame holds its own share, so the
// fetch can finish after the ShellUserData that began it is gone.
QCoro::Task<ShellUserData::Subscription> ShellUserData::fetchSubscription(std::shared_ptr<panel::TernV2CoreApi> api)
{
    std::exception_ptr failure;
    std::optional<panel::SubscriptionInfo> info;
    std::optional<QList<panel::Plan>> plans;
    // Started together, each runs until its first wait.
    auto infoTask = util::settle(api->fetchSubscriptionInfo(), info, failure);
    auto plansTask = util::settle(fetchPlans(), plans, failure);
    // Both tasks are awaited before the failure is looked at, because they write into this frame's
    // locals. Throwing after the first wait would destroy those locals while the second task still
    // runs.
    co_await std::move(infoTask);
    co_await std::move(plansTask);
    if (failure)
        std::rethrow_exception(failure);
    // Reached only when both fetches succeeded, so both optionals hold a value and a subscription
    // without its plans is not cached.
    panel::PanelDataCache::instance().cacheSubscriptionInfo(*info);
    co_return Subscription{std::move(*info), std::move(*plans)};
}

QCoro::Task<> ShellUserData::loadUserData()
{
    // Both are taken before the first wait, while the object certainly exists. Afterwards self
    // tells whether m_figures may be touched, and api keeps the service alive.
    QPointer<ShellUserData> self(this);
    const std::shared_ptr<panel::TernV2CoreApi> api = m_userInfoService;
    std::exception_ptr failure;
    std::optional<Subscription> subscription;
    std::optional<panel::UserInfo> user;
    auto subscriptionTask = util::settle(fetchSubscription(api), subscription, failure);
    auto userTask = util::settle(api->getUserInfo(), user, failure);
    co_await std::move(subscriptionTask);
    co_await std::move(userTask);
    if (!failure) {
        if (self) {
            // Both parts are applied before the one signal, so a slot never sees a new
            // subscription beside an old balance.
            m_figures.applySubscriptionInfo(subscription->info, subscription->plans);
            m_figures.applyUserInfo(*user);
            Q_EMIT changed();
        }
        util::logLine(kShellUserDataTag, QStringLiteral("All user data loaded and cached"));
        co_return;
    }
    logFailure(QStringLiteral("Failed to load user data: "), failure);
    // The fallbacks are member coroutines that read m_userInfoService as they start, so they must
    // not be started on a destroyed object.
    if (!self)
        co_return;
    // Each fallback catches and logs its own exceptions, so nothing here needs to be passed on.
    // They emit changed() separately, which means listeners may be called twice.
    std::exception_ptr ignored;
    auto traffic = util::settle(loadTrafficFallback(), ignored);
    auto userFallback = util::settle(loadUserInfoFallback(), ignored);
    co_await std::move(traffic);
    co_await std::move(userFallback);
}

QCoro::Task<> ShellUserData::loadUserInfoFallback()
{
    QPointer<ShellUserData> self(this);
    const std::shared_ptr<panel::TernV2CoreApi> api = m_userInfoService;
    try {
        const panel::UserInfo user = co_await api->getUserInfo();
        if (self) {
            m_figures.applyUserInfo(user);
            Q_EMIT changed();
        }
    } catch (...) {
        logFailure(QStringLiteral("Fallback load user info failed: "), std::current_exception());
    }
}

QCoro::Task<> ShellUserData::loadTrafficFallback()
{
    QPointer<ShellUserData> self(this);
    try {
        const Subscription subscription = co_await fetchSubscription(m_userInfoService);
        if (self) {
            m_figures.applySubscriptionInfo(subscription.info, subscription.plans);
            Q_EMIT changed();
        }
    } catch (...) {
        logFailure(QStringLiteral("Fallback load traffic info failed: "), std::current_exception());
    }
}

// Each preload handles its own failure, so a failing notices request does not stop the devices
// from being cached, or the reverse. Neither uses a member of this object, which is why no
// QPointer is needed.
QCoro::Task<> ShellUserData::preloadOtherPages()
{
    try {
        std::exception_ptr failure;
        auto notices = util::settle(preloadNotices(), failure);
        auto devices = util::settle(preloadDevices(), failure);
        co_await std::move(notices);
        co_await std::move(devices);
        if (failure)
            std::rethrow_exception(failure);
        util::logLine(kShellUserDataTag, QStringLiteral("Other page data preloaded"));
    } catch (...) {
        logFailure(QStringLiteral("Preload failed (non-critical): "), std::current_exception());
    }
}

QCoro::Task<> ShellUserData::preloadNotices()
{
    try {
        const QList<panel::Notice> notices = co_await panel::NoticeService::instance().fetchNotices();
        panel::PanelDataCache::instance().cacheNotices(notices);
    } catch (...) {
        logFailure(QStringLiteral("Preload notices failed: "), std::current_exception());
    }
}

QCoro::Task<> ShellUserData::preloadDevices()
{
    try {
        const account::DeviceListResult result = co_await account::DeviceManager::instance().loadDeviceList();
        // An unsuccessful result leaves the cached devices as they were.
        if (!result.success)
            co_return;
        // Looked up after the wait: the process-wide cache may have been replaced meanwhile.
        panel::PanelDataCache::instance().cacheDevices(account::deviceListToJson(result.devices), result.maxDevices);
    } catch (...) {
        logFailure(QStringLiteral("Preload devices failed: "), std::current_exception());
    }
}

} // namespace solvane::shell
