#pragma once

#include "settings/app_theme_mode.h"
#include "store/profile_page.h"

#include <QString>

#include <functional>

class QWidget;

namespace solvane::store {

// What the content does by itself: reload, and switch the theme.
struct ProfileContentActions {
    std::function<void()> onRefresh;
    std::function<void(settings::AppThemeMode)> onThemeMode;
};

// The value of the device row: "3 / 5  devices" in English, or "3  devices"
// without a limit (0 or less) and with a limit of 999 or more.
QString deviceCountText(qint64 count, qint64 limit);

// The profile tab's content for one state: the header card, the account and
// help rows with the theme choice, and the sign-out card.
QWidget *buildProfileContent(const ProfilePageState &state, const ProfilePage::Inputs &inputs,
                             const ProfileContentActions &actions, bool compact);

} // namespace solvane::store
