#pragma once

#include "shell/shell_hooks.h"
#include "shell/settings_page.h"
#include "shell/shell_pages.h"
#include "shell/sub_page.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace solvane::shell {

class ShellContent;
class ShellSession;
class ShellSidebar;
class ShellTitleBar;

// The signed-in user's main window content: sidebar, title bar, and the tab
// pages and sub pages over the session's state. It starts the session when
// created and ends it (disconnecting the core) when disposed or destroyed.
class RootShellNew : public QWidget {
    Q_OBJECT
public:
    using AsyncAction = std::function<QCoro::Task<>()>;

    // The start-up gate's logout and configuration reload; the flag is not used by this shell.
    RootShellNew(AsyncAction onLogout, AsyncAction onReloadConfig, bool flag, QWidget *parent = nullptr,
                 ShellHooks hooks = ShellHooks::installed());
    ~RootShellNew() override;

    void disposeShell();

    ShellSession &session() const { return *m_session; }
    ShellSidebar *sidebar() const { return m_sidebar; }
    ShellTitleBar *titleBar() const { return m_titleBar; }
    ShellContent *content() const { return m_content; }
    SubPage shownSubPage() const { return m_shownSubPage; }
    // The settings sub page while it is open.
    SettingsPage *settingsPage() const;

private:
    void buildTabs();
    void rebuild();
    void rebuildSubPage();
    SubPageView buildSubPage(SubPage page);
    SubscriptionPageInputs subscriptionInputs();
    ProfilePageInputs profileInputs();
    SettingsPageInputs settingsInputs();
    QString appName() const;

    AsyncAction m_onLogout;
    AsyncAction m_onReloadConfig;
    ShellSession *m_session;
    ShellSidebar *m_sidebar;
    ShellTitleBar *m_titleBar;
    ShellContent *m_content;
    std::function<void(const HomeInputs &)> m_updateHome;
    std::function<void(const SubscriptionPageInputs &)> m_updateSubscription;
    std::function<void(const ProfilePageInputs &)> m_updateProfile;
    SubPage m_shownSubPage = SubPage::none;
};

} // namespace solvane::shell
