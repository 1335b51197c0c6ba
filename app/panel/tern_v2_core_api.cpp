/*
 * Reads the account through PanelApi and turns the answers into records. Both public reads share
 * requestUserInfo, the one place where panel errors are translated.
 */
#include "panel/tern_v2_core_api.h"

#include "panel/encrypted_http_exception.h"
#include "util/logger.h"

namespace solvane::panel {
namespace {

const QString kTernV2CoreApiTag = QStringLiteral("TernV2CoreApi");

} // namespace

QCoro::Task<util::Json> TernV2CoreApi::requestUserInfo()
{
    try {
        co_return co_await m_panelApi.requestUserInfo();
    } catch (const EncryptedHttpException &error) {
        throw CoreApiException(error.message());
    }
}

QCoro::Task<UserInfo> TernV2CoreApi::getUserInfo() { co_return userInfoFromJson(co_await requestUserInfo()); }

QCoro::Task<SubscriptionInfo> TernV2CoreApi::fetchSubscriptionInfo()
{
    // Outside the try block on purpose: without user info there is no subscription, so this
    // failure reaches the caller. In the block below, a failed request or an unreadable answer is
    // only logged, and skeinConfig stays empty.
    SubscriptionInfo info = subscriptionInfoFromJson(co_await requestUserInfo());
    try {
        info.skeinConfig = skeinConfigFromUserSub(co_await m_panelApi.requestUserSub());
    } catch (const std::exception &error) {
        util::logLine(kTernV2CoreApiTag, QStringLiteral("Optional subscription metadata fetch failed: ") + QString::fromUtf8(error.what()));
    }
    co_return info;
}

} // namespace solvane::panel
