/*
 * Supplies the free mode's tabs as factories and links its settings page to the stored settings.
 * Values flow from SettingsService into the page's inputs, and the user's choices go back through
 * callbacks that start detached tasks. The settings' changed signal then has the inputs built
 * anew, so the page follows the store.
 */
#include "shell/free_mode_pages.h"

#include "connection/free_mode_controller.h"
#include "diagnostics/error_hooks.h"
#include "settings/settings_service.h"
#include "shell/shell_pages.h"

#include <QPointer>

namespace solvane::shell {

connection::FreeModeTabs freeModeTabs()
{
    connection::FreeModeTabs tabs;
    tabs.tools = [](QWidget *parent) { return createNetworkToolsPage(parent).widget; };
    tabs.settings = [](connection::FreeModeController &controller, QWidget *parent) -> QWidget * {
        return buildFreeModeSettingsTab(controller, parent);
    };
    return tabs;
}

SettingsPageInputs freeModeSettingsInputs(connection::FreeModeController &controller)
{
    settings::SettingsService &settings = settings::SettingsService::instance();
    SettingsPageInputs inputs;
    inputs.embedded = true;
    inputs.freeMode = true;
    inputs.hideNotifications = true;
    // A language never chosen shows as "auto", just as an unset notification choice below counts
    // as on.
    inputs.language = settings.language().value_or(QStringLiteral("auto"));
    inputs.theme = settings::themeModeName(settings.themeMode());
    inputs.tunnelMode = settings.tunnelModeOrDefault();
    inputs.notificationsEnabled = settings.notificationsEnabled().value_or(true);
    // The capture refers to the service instance itself, not to this function's local name, so the
    // callback stays valid after the return.
    inputs.onLanguageChanged = [&settings](QString code) { diagnostics::runDetached(settings.setLanguage(code)); };
    inputs.onThemeChanged = [&settings](QString name) { diagnostics::runDetached(settings.setThemeModeByName(name)); };
    // The callback may be held longer than the controller lives; the guard turns a late mode
    // change into a no-op instead of a call on a deleted object.
    QPointer<connection::FreeModeController> guard(&controller);
    inputs.onTunnelModeChanged = [guard](engine::TunnelMode mode) {
        if (guard)
            diagnostics::runDetached(guard->changeTunnelMode(mode));
    };
    inputs.onNotificationsChanged = [&settings](bool enabled) {
        diagnostics::runDetached(settings.setNotificationsEnabled(enabled));
    };
    return inputs;
}

SettingsPage *buildFreeModeSettingsTab(connection::FreeModeController &controller, QWidget *parent)
{
    auto *page = new SettingsPage(freeModeSettingsInputs(controller), parent);
    // The screen's rebuild: the page hears the stored choices again, as the
    // signed-in shell's settings page does on each of its rebuilds.
    QPointer<connection::FreeModeController> guard(&controller);
    // With the page as context object, the connection ends when the page is destroyed, so the raw
    // page pointer is never used after that. The controller has no such tie and needs the guard;
    // once it is gone, the page keeps its last inputs.
    QObject::connect(&settings::SettingsService::instance(), &settings::SettingsService::changed, page, [page, guard] {
        if (guard)
            page->setInputs(freeModeSettingsInputs(*guard));
    });
    return page;
}

} // namespace solvane::shell
