#pragma once

#include "connection/free_mode_tabs.h"
#include "shell/settings_page.h"

class QWidget;

namespace solvane::connection {
class FreeModeController;
}

namespace solvane::shell {

// The free mode's tools and settings tabs, built as the signed-in shell builds
// the same pages for its sub pages.
connection::FreeModeTabs freeModeTabs();

// The settings page as the free mode shows it: no header, no account entries,
// no notifications section; the choices are stored as they come, without
// toasts, and a new connection mode goes to the free mode's own controller.
SettingsPageInputs freeModeSettingsInputs(connection::FreeModeController &controller);
SettingsPage *buildFreeModeSettingsTab(connection::FreeModeController &controller, QWidget *parent);

} // namespace solvane::shell
