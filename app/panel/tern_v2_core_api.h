#pragma once

#include "panel/panel_api.h"
#include "panel/panel_records.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace solvane::panel {

// A failed account read: the panel's message. Its text is the message alone.
class CoreApiException : public std::runtime_error {
public:
    explicit CoreApiException(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The two account reads that the shell and the profile need. Panel errors
// (EncryptedHttpException) become CoreApiException with the same message;
// transport errors pass unchanged, so callers can still tell a network failure
// from a refusal.
class TernV2CoreApi {
public:
    QCoro::Task<UserInfo> getUserInfo();
    // The subscription of `user.info`, with the Skein configuration of
    // `user.sub` when that answers; its failure only loses the configuration.
    QCoro::Task<SubscriptionInfo> fetchSubscriptionInfo();

private:
    QCoro::Task<util::Json> requestUserInfo();

    PanelApi m_panelApi;
};

inline TernV2CoreApi constructTernV2CoreApi() { return TernV2CoreApi(); }

} // namespace solvane::panel
