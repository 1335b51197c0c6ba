#pragma once

#include "panel/panel_records.h"
#include "shell/sub_page.h"

#include <QObject>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace solvane::shell {

// Where the signed-in shell stands: the selected tab, at most one sub page
// over it, the plan chosen for checkout, and the tab switch under way. Every
// change is one changed() (one rebuild of the view).
class ShellNavigator : public QObject {
    Q_OBJECT
public:
    static constexpr int kTabCount = 5;
    // The page changes halfway through the fade-out.
    static constexpr std::chrono::milliseconds kTabSwitchDelay{90};

    explicit ShellNavigator(QObject *parent = nullptr);

    int currentTab() const { return m_currentTab; }
    bool switchingTab() const { return m_switchingTab; }
    SubPage subPage() const { return m_subPage; }
    const std::optional<panel::Plan> &selectedPlan() const { return m_selectedPlan; }

    // Ignored while a switch runs, and for the shown tab with no sub page open.
    QCoro::Task<> switchTab(int index);
    void openDeviceManagement();
    void openOrderHistory();
    void openSettings();
    void openTools();
    void openPlanStore();
    void openConnectionHistory();
    void openCheckout(panel::Plan plan);
    void closeSubPage();
    // After a purchase: the first tab, and the account figures reloaded.
    void finishCheckout();

    // The breadcrumb name of a tab.
    static QString tabName(int index);

Q_SIGNALS:
    void changed();
    // Checkout closed or finished: the account's figures may have moved.
    void userDataReloadRequested();

private:
    void openSubPage(SubPage page, const QString &breadcrumb);

    int m_currentTab = 0;
    bool m_switchingTab = false;
    SubPage m_subPage = SubPage::none;
    std::optional<panel::Plan> m_selectedPlan;
};

} // namespace solvane::shell
