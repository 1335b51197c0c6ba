/*
 * Replaces the current sign-in with the one from a QR session, step by step, each step waiting for
 * the one before it. An exception from any step ends the sequence and reaches the caller, and the
 * steps already done are not undone. The session's status kind is not looked at here, so the
 * caller must pass a confirmed status with its token.
 */
#include "account/desktop_qr_sign_in.h"

#include "account/device_manager.h"
#include "engine/subscription_node_service.h"
#include "panel/airport_service.h"
#include "panel/panel_api.h"
#include "panel/panel_data_cache.h"
#include "panel/session_key_exchange.h"
#include "security/api_config.h"

#include <stdexcept>

namespace solvane::account {
namespace {

// The account's id as the device registration knows it: its uuid, else its e-mail.
QString userIdOf(const util::Json &user)
{
    // A uuid that is neither text nor a number, such as null, falls through to the e-mail. The
    // number 42 becomes "42".
    for (const char *key : {"uuid", "email"}) {
        const auto value = user.find(key);
        if (value == user.end())
            continue;
        if (value->is_string())
            return util::fromStd(value->get<std::string>()).trimmed();
        if (value->is_number())
            return util::fromStd(value->dump());
    }
    return {};
}

} // namespace

QCoro::Task<> adoptDesktopQrSession(DesktopQrSession session, DesktopQrStatus status)
{
    security::ApiConfig apiConfig;
    apiConfig.clearAuthTokens();
    panel::PanelDataCache::instance().clearPanelCache();
    engine::SubscriptionNodeService::instance().clearNodeCache();

    if (panel::airportService().airportId() != session.airportId)
        throw std::runtime_error("当前客户端不支持跨机场桌面登录");

    co_await panel::SessionKeyExchange::instance().getSessionKey();
    apiConfig.saveSessionToken(status.sessionToken);

    if (!status.userInfo.empty()) {
        panel::panelApi().storeUserInfo(status.userInfo);
        const QString userId = userIdOf(status.userInfo);
        // Without a usable id the user data is still stored, but the device manager is told
        // nothing.
        if (!userId.isEmpty())
            co_await DeviceManager::instance().setUserId(userId);
    }
    co_await panel::airportService().refreshConfig();
}

} // namespace solvane::account
