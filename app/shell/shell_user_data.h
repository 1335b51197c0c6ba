#pragma once

#include "panel/panel_records.h"
#include "panel/tern_v2_core_api.h"
#include "util/json.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace solvane::shell {

// The account's figures as the pages show them.
struct AccountFigures {
    std::optional<panel::UserInfo> userInfo;
    std::optional<QString> planName;
    double balance = 0.0; // currency units
    std::optional<QString> expiryDate; // "YYYY-MM-DD", "" when the plan never expires
    double totalGb = 500.0; // until the subscription arrives
    double usedGb = 0.0;

    void applyUserInfo(const panel::UserInfo &info);
    void applySubscriptionInfo(const panel::SubscriptionInfo &info, const QList<panel::Plan> &plans);
};

// A plan map as a Plan: the panel's parser, else the known fields read as far
// as they go, so one odd plan does not lose the whole list.
panel::Plan parsePlanLenient(const util::Json &map);

// The signed-in shell's account data: the user, the subscription and plans,
// and the preloads of the notices and devices for the pages that show them
// later. Failures are logged; the figures keep their last values.
class ShellUserData : public QObject {
    Q_OBJECT
public:
    static constexpr double kBytesPerGb = 1073741824.0;

    explicit ShellUserData(QObject *parent = nullptr);

    const AccountFigures &figures() const { return m_figures; }

    QCoro::Task<> loadUserData();
    QCoro::Task<> preloadOtherPages();
    QCoro::Task<> preloadNotices();
    QCoro::Task<> preloadDevices();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> loadUserInfoFallback();
    QCoro::Task<> loadTrafficFallback();
    struct Subscription {
        panel::SubscriptionInfo info;
        QList<panel::Plan> plans;
    };
    static QCoro::Task<QList<panel::Plan>> fetchPlans();
    // The subscription and the plans together; the subscription is cached.
    static QCoro::Task<Subscription> fetchSubscription(std::shared_ptr<panel::TernV2CoreApi> api);

    // Shared with the running loads, which may outlive the shell.
    std::shared_ptr<panel::TernV2CoreApi> m_userInfoService = std::make_shared<panel::TernV2CoreApi>();
    AccountFigures m_figures;
};

} // namespace solvane::shell
