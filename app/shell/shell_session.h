#pragma once

#include "engine/tunnel_mode.h"
#include "shell/home_inputs.h"
#include "shell/shell_hooks.h"
#include "ui/toast.h"

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace solvane::settings {
class SettingsService;
}

namespace solvane::connection {
class ConnectionController;
class HomePageBinding;
class TrafficHolder;
class NodeListController;
}

namespace solvane::shell {
class ShellNavigator;
class ShellUserData;

// The signed-in session behind the shell's view: the connection and node
// list, navigation, the account's data, the settings handlers and the links.
// start() and dispose() are the shell's start and end; after dispose() no
// late result changes anything.
class ShellSession : public QObject {
    Q_OBJECT
public:
    enum class BrandingLink { help, terms, privacy };

    explicit ShellSession(ShellHooks hooks = ShellHooks::installed(), QObject *parent = nullptr);
    ~ShellSession() override;

    void start();
    void dispose();
    bool isDisposed() const { return m_disposed; }

    connection::ConnectionController &connection() const { return *m_connection; }
    connection::NodeListController &nodeList() const { return *m_nodeList; }
    ShellNavigator &navigator() const { return *m_navigator; }
    ShellUserData &userData() const { return *m_userData; }
    const ShellHooks &hooks() const { return m_hooks; }

    HomeInputs homeInputs();
    // The latest traffic sample, heard only by the home page's overlay.
    connection::TrafficHolder &homeTraffic() const;

    QCoro::Task<> preloadShellData();
    QCoro::Task<> reloadSettingsAndRules();

    // The settings page's handlers.
    QCoro::Task<> onLanguageChanged(QString code);
    QCoro::Task<> onThemeChanged(QString name);
    QCoro::Task<> onTunnelModeChanged(engine::TunnelMode mode);
    QCoro::Task<> onNotificationsChanged(bool enabled);
    QCoro::Task<> toggleThemeFromSidebar();

    // The profile page's update entry, over the shell's view.
    void checkForUpdateManually();

    // The branding's address, trimmed; none when it is missing or blank.
    static std::optional<QString> brandingLink(BrandingLink which);
    QCoro::Task<> openBrandingLink(BrandingLink which);

Q_SIGNALS:
    // Anything the view shows changed: one rebuild.
    void changed();
    void toastRequested(solvane::ui::ToastType type, const QString &text);

private:
    void onAirportConfigChanged();
    // The shell's view (the session's parent) while the session is not disposed.
    UpdateCheckOwner updateCheckOwner();
    static void refreshRulesInBackground();

    ShellHooks m_hooks;
    settings::SettingsService &m_settings;
    connection::ConnectionController *m_connection;
    connection::NodeListController *m_nodeList;
    connection::HomePageBinding *m_home;
    ShellNavigator *m_navigator;
    ShellUserData *m_userData;
    QMetaObject::Connection m_configSubscription;
    bool m_started = false;
    bool m_disposed = false;
};

} // namespace solvane::shell
