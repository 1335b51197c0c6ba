#pragma once

#include "panel/panel_records.h"
#include "shell/home_inputs.h"
#include "store/device_usage.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace solvane::connection {
class TrafficHolder;
}

namespace solvane::shell {

// The pages the signed-in shell shows, one factory each, so that the shell
// does not know how a page is built. Tab pages come with the call that hands
// them new values on every rebuild of the shell.

// The profile page's device figures, from the device manager.
store::DeviceUsageLoader deviceUsageLoader();

template<typename Inputs>
struct TabPage {
    QWidget *widget = nullptr;
    std::function<void(const Inputs &)> update;
};

struct SubscriptionPageInputs {
    std::function<void()> onViewAllPlans;
    std::optional<QString> planName;
    std::optional<QString> expiryDate;
    double totalGb = 500.0;
    double usedGb = 0.0;
};

struct ProfilePageInputs {
    std::function<void()> onOpenDevices;
    std::function<void()> onOpenOrders;
    std::function<void()> onOpenSettings;
    std::function<void()> onOpenAnnouncements;
    std::function<void()> onOpenTools;
    std::function<void()> onOpenHelp;    // none when not configured
    std::function<void()> onOpenTerms;   // none when not configured
    std::function<void()> onOpenPrivacy; // none when not configured
    std::function<void()> onCheckForUpdate;
    std::function<void()> onLogout;
    std::optional<QString> email;
    std::optional<QString> planName;
    double balance = 0.0;
    std::optional<QString> expiryDate;
};

// A sub page and the title of its header, read again when the language
// changes; no title means no header.
struct SubPageView {
    QWidget *widget = nullptr;
    std::function<QString()> title;
};

// Only the home page's traffic overlay hears the traffic samples.
TabPage<HomeInputs> createHomePage(const HomeInputs &inputs, connection::TrafficHolder &traffic, QWidget *parent);
TabPage<SubscriptionPageInputs> createSubscriptionPage(const SubscriptionPageInputs &inputs, QWidget *parent);
QWidget *createInvitePage(QWidget *parent);
QWidget *createAnnouncementPage(QWidget *parent);
TabPage<ProfilePageInputs> createProfilePage(const ProfilePageInputs &inputs, QWidget *parent);

SubPageView createDeviceManagementPage(QWidget *parent);
SubPageView createOrderHistoryPage(QWidget *parent);
SubPageView createNetworkToolsPage(QWidget *parent);
SubPageView createCheckoutPage(const panel::Plan &plan, std::function<void()> onPaid, QWidget *parent);
SubPageView createPlanStorePage(std::function<void(panel::Plan)> onChoosePlan, QWidget *parent);
SubPageView createConnectionHistoryPage(QWidget *parent);

// The settings page's account actions, shown over context's window.
void showChangePasswordDialog(QWidget *context);
void showDeleteAccountDialog(QWidget *context);

} // namespace solvane::shell
