#pragma once

#include "panel/panel_records.h"

#include "store/page_body.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace solvane::store {

// What the subscription tab shows.
struct SubscriptionPageState {
    bool loading = true;
    std::optional<QString> error;
    QString planName;
    QString expiryDate; // "YYYY-MM-DD", "" = permanent
    double totalGb = 0;
    double usedGb = 0;
    bool active = true;
    QList<panel::Plan> plans;
};

// The subscription tab: the account's plan, traffic and expiry, and a preview
// of the first two plans on sale. Figures come from the shell and the cached
// subscription information; the plan list is fetched while none is held.
class SubscriptionPage : public PageBody {
    Q_OBJECT
public:
    // The shell's inputs, derived from the account's subscription.
    struct Inputs {
        std::function<void()> onViewAllPlans;
        std::optional<QString> planName;
        std::optional<QString> expiryDate;
        double totalGb = 0;
        double usedGb = 0;
    };

    explicit SubscriptionPage(Inputs inputs, QWidget *parent = nullptr);
    ~SubscriptionPage() override;

    // New values when the shell rebuilds the tab; an empty text clears nothing.
    // The content is built again only when what it shows changed.
    void updateInputs(Inputs inputs);

    const SubscriptionPageState &state() const { return m_state; }

private:
    QCoro::Task<> loadSubscriptionPage();
    QCoro::Task<> fetchSubscriptionPageData(std::shared_ptr<panel::SubscriptionInfo> cached);
    void deriveFromCache(const panel::SubscriptionInfo &cached);
    std::function<void()> viewAllPlans();
    void rebuild();

    Inputs m_inputs;
    SubscriptionPageState m_state;
};

} // namespace solvane::store
