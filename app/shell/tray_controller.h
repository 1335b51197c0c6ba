#pragma once

#include "platform/tray_backend.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace solvane::shell {

// The tray icon of the signed-in application: icon, tooltip and a menu of
// show, connect and quit. One per process, created by the first signed-in
// shell and kept; later shells only replace its callbacks and texts. The icon
// is on the desktop only while a signed-in shell runs: the shell's end takes
// it off, so the login page and the free mode show none.
class TrayController : public platform::TrayListener {
public:
    using Callback = std::function<void()>;

    static constexpr const char *kShowKey = "show";
    static constexpr const char *kConnectKey = "connect";
    static constexpr const char *kQuitKey = "quit";

    // The process-wide controller over the desktop's tray.
    static TrayController &instance();

    explicit TrayController(platform::TrayBackend &backend);
    ~TrayController() override;
    TrayController(const TrayController &) = delete;
    TrayController &operator=(const TrayController &) = delete;

    void initTray(Callback onConnect, Callback onDisconnect, Callback onQuit, Callback onShow);
    // The shell's end: the callbacks are forgotten and the icon leaves the
    // desktop; the listener stays for the next shell.
    void removeTray();
    void updateTrayTexts(QString connectLabel, QString quitLabel, QString statusText, QString showLabel);
    // The texts of the current language, the app name as the show label.
    void refreshTrayTexts();

    void updateTrayIcon();
    void buildTrayMenu();

    // Where the icon is looked for, in order: beside the executable, then
    // below the working directory, then relative paths.
    static QStringList iconCandidates();

    bool trayInitialized() const { return m_trayInitialized; }
    // Set up by a shell and not removed since.
    bool isTrayShown() const { return m_trayShown; }
    const QString &showLabel() const { return m_showLabel; }
    const QString &connectLabel() const { return m_connectLabel; }
    const QString &quitLabel() const { return m_quitLabel; }
    const QString &trayStatusText() const { return m_trayStatusText; }
    platform::TrayBackend &backend() const { return m_backend; }

    void onTrayEvent(const platform::TrayEvent &event) override;

private:
    void onTrayMenuItemClick(const platform::TrayMenuItem &item);
    QString toolTip() const;

    platform::TrayBackend &m_backend;
    Callback m_onConnect;
    Callback m_onDisconnect;
    Callback m_onShow;
    Callback m_onQuit;
    QString m_showLabel = QStringLiteral("Show Window");
    QString m_connectLabel = QStringLiteral("Connect");
    QString m_quitLabel = QStringLiteral("Quit");
    QString m_trayStatusText = QStringLiteral("Disconnected");
    bool m_trayInitialized = false;
    bool m_trayShown = false;
    QList<platform::TrayMenuItem> m_menu;
};

} // namespace solvane::shell
