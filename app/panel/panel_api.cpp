/*
 * Wraps panel actions in coroutines that build the parameters, pass them to callAction through one
 * helper and shape the returned data. Lists go through normalizeItems with a function for their
 * kind, single texts go through dataText, and other answers are mostly handed on whole or dropped.
 * Nothing is cached or retried here; hasCapability alone reads the shared PanelDataCache and sends
 * nothing.
 */
#include "panel/panel_api.h"

#include "panel/action_client.h"
#include "panel/json_record_reader.h"
#include "panel/panel_data_cache.h"
#include "panel/panel_items.h"

namespace solvane::panel {
namespace {

// The parameters are taken by value so that they live in the coroutine's frame; a reference could
// dangle once the caller's temporary is gone.
QCoro::Task<util::Json> send(QString action, util::Json params = util::Json::object())
{
    co_return co_await callAction(std::move(action), std::move(params));
}

// A text field of the data, "" when absent.
QString dataText(const util::Json &data, const char *action, const char *key)
{
    return JsonRecordReader(data, QString::fromLatin1(action)).text({key});
}

} // namespace

PanelApi &PanelApi::instance()
{
    static PanelApi api;
    return api;
}

QCoro::Task<util::Json> PanelApi::requestUserInfo()
{
    const util::Json data = co_await send(QStringLiteral("user.info"));
    const util::Json user = JsonRecordReader(data, QStringLiteral("user.info")).object({"u"});
    // A null "u" counts as absent in this test. {"u": {"id": 7}} gives {"id": 7}, while {"id": 7}
    // comes back whole. contains has to be tested first, as the const operator[] needs an existing
    // key.
    co_return data.contains("u") && !data["u"].is_null() ? user : data;
}

QCoro::Task<util::Json> PanelApi::requestUserSub() { co_return co_await send(QStringLiteral("user.sub")); }

QCoro::Task<QList<util::Json>> PanelApi::requestNotices()
{
    co_return normalizeItems(co_await send(QStringLiteral("notice.list")), normalizeNoticeItem);
}

QCoro::Task<util::Json> PanelApi::requestInviteInfo() { co_return co_await send(QStringLiteral("invite.info")); }

QCoro::Task<QString> PanelApi::generateInviteCode()
{
    // The awaited data is a temporary that lives to the end of the full expression, so dataText
    // may take it by reference.
    co_return dataText(co_await send(QStringLiteral("invite.generate")), "invite.generate", "code");
}

QCoro::Task<QList<util::Json>> PanelApi::requestOrders()
{
    co_return normalizeItems(co_await send(QStringLiteral("order.list")), normalizeOrderItem);
}

QCoro::Task<> PanelApi::cancelOrder(QString tradeNo)
{
    // Parameters are built before the co_await: GCC cannot build an
    // initializer list inside one.
    util::Json params{{"oid", util::toStd(tradeNo)}};
    // The answer's data is dropped; finishing without an exception is the sign of success.
    co_await send(QStringLiteral("order.cancel"), std::move(params));
}

QCoro::Task<QList<util::Json>> PanelApi::fetchPlans()
{
    co_return normalizeItems(co_await send(QStringLiteral("plan.list")), normalizePlanItem);
}

QCoro::Task<QString> PanelApi::createOrder(qint64 planId, QString period, std::optional<QString> coupon)
{
    util::Json params{{"pid", planId}, {"period", util::toStd(period)}};
    if (coupon && !coupon->isEmpty())
        params["coupon"] = util::toStd(*coupon);
    co_return dataText(co_await send(QStringLiteral("plan.order"), std::move(params)), "plan.order", "oid");
}

QCoro::Task<util::Json> PanelApi::checkCoupon(QString code, qint64 planId)
{
    util::Json params{{"code", util::toStd(code)}, {"pid", planId}};
    co_return co_await send(QStringLiteral("coupon.check"), std::move(params));
}

QCoro::Task<QString> PanelApi::payOrder(QString tradeNo, qint64 methodId)
{
    util::Json params{{"oid", util::toStd(tradeNo)}, {"mid", methodId}};
    co_return dataText(co_await send(QStringLiteral("plan.pay"), std::move(params)), "plan.pay", "url");
}

QCoro::Task<QList<util::Json>> PanelApi::fetchPaymentMethods()
{
    // Payment methods need no renaming, so the items pass through. The lambda captures nothing and
    // therefore converts to the function pointer that normalizeItems takes.
    co_return normalizeItems(co_await send(QStringLiteral("pay.methods")), [](const util::Json &item) { return item; });
}

QCoro::Task<> PanelApi::changePassword(QString oldPassword, QString newPassword)
{
    util::Json params{{"old_password", util::toStd(oldPassword)}, {"new_password", util::toStd(newPassword)}};
    co_await send(QStringLiteral("user.change_pwd"), std::move(params));
}

QCoro::Task<util::Json> PanelApi::requestUpdateCheck(util::Json params)
{
    co_return co_await send(QStringLiteral("app.check_update"), std::move(params));
}

QCoro::Task<util::Json> PanelApi::requestRoutingRules() { co_return co_await send(QStringLiteral("user.routing_rules")); }

bool PanelApi::hasCapability(const QString &scene) const { return PanelDataCache::instance().lookupCapability(scene); }

} // namespace solvane::panel
