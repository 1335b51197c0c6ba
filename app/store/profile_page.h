#pragma once

#include "settings/app_theme_mode.h"
#include "store/device_usage.h"
#include "store/page_body.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace solvane::panel {
class TernV2CoreApi;
}

namespace solvane::store {

// What the profile tab shows.
struct ProfilePageState {
    bool loading = true;
    std::optional<QString> error;
    std::optional<QString> email;
    std::optional<QString> planName;
    double balance = 0; // currency units
    double usedGb = 0;
    double totalGb = 0;
    std::optional<QString> expiryDate; // "YYYY-MM-DD"; absent = permanent
    qint64 deviceCount = 1;
    qint64 deviceLimit = 10; // 0 or less: no limit
    bool active = true;

    bool operator==(const ProfilePageState &) const = default;
};

// The profile tab: a summary of the account (header card) and the rows that
// lead to the other pages, the theme choice and sign-out. It shows the shell's
// values and the cached subscription at once, then fetches what is stale or
// missing; the refresh button and F5 load again.
class ProfilePage : public PageBody {
    Q_OBJECT
public:
    struct Inputs {
        std::function<void()> onOpenDevices;
        std::function<void()> onOpenOrders;
        std::function<void()> onOpenSettings;
        std::function<void()> onOpenAnnouncements;
        std::function<void()> onOpenTools;
        std::function<void()> onOpenHelp;    // none: no row
        std::function<void()> onOpenTerms;   // none: no row
        std::function<void()> onOpenPrivacy; // none: no row
        std::function<void()> onCheckForUpdate;
        std::function<void()> onLogout;
        std::optional<QString> email;
        std::optional<QString> planName;
        double balance = 0;
        std::optional<QString> expiryDate;
        DeviceUsageLoader loadDeviceUsage; // none: the cached device figures only
    };

    // The version the update row names.
    static constexpr const char *kVersionText = "v" SOLVANE_VERSION;

    explicit ProfilePage(Inputs inputs, QWidget *parent = nullptr);
    ~ProfilePage() override;

    // New values when the shell rebuilds the tab: a non-empty plan name or
    // expiry date, and any e-mail or balance, that differ from the previous
    // input replace the shown one. The content is built again only when what
    // it shows changed.
    void updateInputs(Inputs inputs);
    void refresh();

    const ProfilePageState &state() const { return m_state; }
    // Loads ended so far. The first one can end inside the constructor, when
    // every answer is already there, before anyone could hear loadFinished.
    int loadsFinished() const { return m_loadsFinished; }

Q_SIGNALS:
    // A load ended, with or without a failure.
    void loadFinished();

private:
    QCoro::Task<> loadProfileData();
    QCoro::Task<> chooseTheme(settings::AppThemeMode mode);
    Inputs forwardingInputs();
    void rebuild();

    Inputs m_inputs;
    ProfilePageState m_state;
    int m_loadsFinished = 0;
    // Shared with running loads, which may outlive the page.
    std::shared_ptr<panel::TernV2CoreApi> m_api;
};

} // namespace solvane::store
