#pragma once

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>

namespace solvane::ui {
class MainWindow;
}

namespace solvane::settings {
class SettingsService;
}

namespace solvane::engine {
class ProxyCoreService;
}
namespace solvane::connection {
class SystemProxyManager;
}
namespace solvane::platform {
class DeepLinkSource;
}

namespace solvane::shell {
class TrayController;

// The application's hold on its window. While a signed-in shell runs it has
// set up the tray and the close guard: closing hides the window into the
// tray, the tray shows it again, and the tray's quit disconnects, gives the
// system proxy back and ends the application through the host. Without them
// (the login page, the free mode, a desktop without a tray) nothing could
// bring a hidden window back, so a close request takes that same quit path.
// Lives as long as the window (its child), so the tray's callbacks stay valid
// across shells.
class WindowLifecycle : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kLifecycleChannelName = "zuz.ivirida.voz/macos_lifecycle";
    static constexpr const char *kTerminateMethod = "terminateApp";
    static constexpr int kQuitExitStatus = 0;

    using Toggle = std::function<void()>;
    using ExitLoop = std::function<void(int status)>;

    struct Services {
        engine::ProxyCoreService &core;
        settings::SettingsService &settings;
        TrayController &tray;
        connection::SystemProxyManager &proxyManager;
    };

    // The process-wide services; exitLoop ends the event loop (by default
    // QCoreApplication::exit).
    explicit WindowLifecycle(ui::MainWindow *window);
    WindowLifecycle(ui::MainWindow *window, Services services, ExitLoop exitLoop);
    ~WindowLifecycle() override;

    // The tray's connect item runs toggleConnection; show and quit are ours.
    void setUpTray(Toggle toggleConnection);
    // The tray's texts in the current language, the brand's name on its show item.
    void refreshTrayTexts();
    // Takes the tray icon off the desktop and forgets its callbacks.
    void removeTray();
    // Keeps the window open on a close request while a tray can bring it back;
    // without a desktop tray, closing quits instead.
    void preventWindowClose();
    // Lets a close request close the window (and so quit) again.
    void allowWindowClose();
    // The window's close requests reach onWindowClose while registered; while
    // not, they quit.
    void addWindowListener();
    void removeWindowListener();
    bool hasWindowListener() const { return bool(m_closeListener); }

    QCoro::Task<> onWindowClose();
    void showMainWindow();
    // A later launch's request for the window, and every link handed over,
    // show and raise it: opening a link activates the application, and a
    // login link's question must not wait in a window hidden in the tray.
    void showOnActivation(platform::DeepLinkSource &links);
    QCoro::Task<> quitApp();
    // Asks the host to end the application; false when it did not answer.
    bool terminateMacApp();

private:
    void onCloseWithoutListener();

    QPointer<ui::MainWindow> m_window;
    Services m_services;
    ExitLoop m_exitLoop;
    QMetaObject::Connection m_closeListener;
    bool m_quitting = false;
};

} // namespace solvane::shell
