#pragma once

#include "util/json.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace solvane::panel {

// One operation per panel action of the account, store, order, invite and
// announcement topics: sends the action through callAction and turns the
// answer's data into what the caller needs. It holds no state, so one
// process-wide instance serves everyone (panelApi()).
//
// Failures of callAction reach the caller unchanged; an answer that breaks
// the reading rules fails with RecordReadError.
class PanelApi {
public:
    static PanelApi &instance();

    // data["u"] when present, else the whole data.
    QCoro::Task<util::Json> requestUserInfo();
    QCoro::Task<util::Json> requestUserSub();
    // Normalised notice maps; empty when "items" is not a list.
    QCoro::Task<QList<util::Json>> requestNotices();
    QCoro::Task<util::Json> requestInviteInfo();
    // data["code"], "" when absent.
    QCoro::Task<QString> generateInviteCode();
    // Normalised order maps.
    QCoro::Task<QList<util::Json>> requestOrders();
    QCoro::Task<> cancelOrder(QString tradeNo);
    // Normalised plan maps.
    QCoro::Task<QList<util::Json>> fetchPlans();
    // The new order's trade number ("oid"), "" when absent. An empty coupon is not sent.
    QCoro::Task<QString> createOrder(qint64 planId, QString period, std::optional<QString> coupon = std::nullopt);
    QCoro::Task<util::Json> checkCoupon(QString code, qint64 planId);
    // The payment link ("url"), "" when absent; method -1 pays from the balance.
    QCoro::Task<QString> payOrder(QString tradeNo, qint64 methodId);
    // The objects of data["items"] as they are.
    QCoro::Task<QList<util::Json>> fetchPaymentMethods();
    QCoro::Task<> changePassword(QString oldPassword, QString newPassword);

    // The update check's `app.check_update` and the routing rules' `user.routing_rules`.
    QCoro::Task<util::Json> requestUpdateCheck(util::Json params);
    QCoro::Task<util::Json> requestRoutingRules();

    // Whether the signed-in account may use a scene (true until a sign-in brought capabilities).
    bool hasCapability(const QString &scene) const;

    // --- Sign-in, device and crash-report actions -------------------------
    // Sign-in replies: a non-empty "s" is saved as the session token, a "caps"
    // map replaces the capabilities, and the result is "u" (an empty map when
    // absent). A field of another type fails with RecordReadError. Login and
    // token login fail (std::runtime_error) on a reply without a non-empty
    // "s": a sign-in without a session could reach nothing afterwards.
    static constexpr const char *kMissingSessionMessage = "登录响应缺少会话信息";

    QCoro::Task<util::Json> apiLogin(QString email, QString password);
    // Invite code, e-mail code and reCAPTCHA data are sent only when non-empty.
    QCoro::Task<util::Json> apiRegister(QString email, QString password, QString emailCode = {},
                                        QString inviteCode = {}, QString recaptchaData = {});
    // E-mail code and new password are sent only when non-empty.
    QCoro::Task<> apiForgetPassword(QString email, QString emailCode = {}, QString newPassword = {});
    QCoro::Task<> apiSendVerify(QString email);
    // Both texts are trimmed. A blank argument fails with std::invalid_argument,
    // another airport than the current one with std::logic_error; nothing is
    // sent then. A non-empty user map is also stored (storeUserInfo).
    QCoro::Task<util::Json> apiTokenLogin(QString token, QString airportId);
    QCoro::Task<> apiConfirmDesktop(QString sessionId, QString airportId);
    // The local session token is dropped whether or not the panel answered;
    // a failure of the action is then passed on.
    QCoro::Task<> apiLogout();
    void storeUserInfo(const util::Json &user);

    // The device actions and the crash report answer the reply's data map.
    QCoro::Task<util::Json> apiDeviceRegister(util::Json params);
    QCoro::Task<util::Json> apiDeviceHeartbeat(util::Json params);
    QCoro::Task<util::Json> apiDeviceList(util::Json params);
    QCoro::Task<util::Json> apiDeviceRemove(util::Json params);
    QCoro::Task<util::Json> apiCrashReport(util::Json params);
    // --- end of sign-in, device and crash-report actions ------------------
};

inline PanelApi &panelApi() { return PanelApi::instance(); }

} // namespace solvane::panel
