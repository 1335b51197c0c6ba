/*
 * Decides what closing the window, quitting and the tray's menu do. While the close listener is
 * registered, a close hides the window if closing is intercepted and quits if there is no tray;
 * without the listener a close quits. Quitting disconnects first, then asks the macOS host to
 * terminate, and ends the event loop itself only if that fails. This object is the window's child
 * and dies with it, so the coroutines check it again after waiting.
 */
#include "shell/window_lifecycle.h"

#include "connection/system_proxy_manager.h"
#include "diagnostics/error_hooks.h"
#include "engine/proxy_core_service.h"
#include "platform/deep_link_source.h"
#include "platform/method_channel.h"
#include "settings/settings_service.h"
#include "shell/tray_controller.h"
#include "ui/main_window.h"
#include "ui/window_actions.h"

#include <QCoreApplication>

namespace solvane::shell {
namespace {

connection::SystemProxyManager &processProxyManager()
{
    // The process-wide backends, looked up at each call.
    static connection::SystemProxyManager manager;
    return manager;
}

// Failures of the disconnect on close and quit do not stop either.
QCoro::Task<> disconnectIgnoringErrors(engine::ProxyCoreService &core)
{
    try {
        co_await core.disconnectProxy();
    } catch (const std::exception &) {
    }
}

} // namespace

WindowLifecycle::WindowLifecycle(ui::MainWindow *window)
    : WindowLifecycle(window,
                      {engine::ProxyCoreService::instance(), settings::SettingsService::instance(), TrayController::instance(),
                       processProxyManager()},
                      [](int status) { QCoreApplication::exit(status); })
{
}

WindowLifecycle::WindowLifecycle(ui::MainWindow *window, Services services, ExitLoop exitLoop)
    : QObject(window)
    , m_window(window)
    , m_services(services)
    , m_exitLoop(std::move(exitLoop))
{
    // This connection stays for the object's life; the one from addWindowListener() comes on top,
    // and this slot stands back while that is there.
    if (m_window)
        connect(m_window.data(), &ui::MainWindow::closeRequested, this, &WindowLifecycle::onCloseWithoutListener);
}

WindowLifecycle::~WindowLifecycle() = default;

void WindowLifecycle::setUpTray(Toggle toggleConnection)
{
    // The tray keeps the callbacks and may outlive this object, so each one checks the object
    // first and does nothing once it is gone.
    QPointer<WindowLifecycle> self(this);
    auto guarded = [self](std::function<void(WindowLifecycle &)> action) {
        return [self, action = std::move(action)] {
            if (self)
                action(*self);
        };
    };
    auto toggle = guarded([toggleConnection](WindowLifecycle &) {
        if (toggleConnection)
            toggleConnection();
    });
    m_services.tray.initTray(toggle, toggle, guarded([](WindowLifecycle &lifecycle) {
        diagnostics::runDetached(lifecycle.quitApp());
    }), guarded([](WindowLifecycle &lifecycle) { lifecycle.showMainWindow(); }));
}

void WindowLifecycle::refreshTrayTexts() { m_services.tray.refreshTrayTexts(); }

void WindowLifecycle::removeTray() { m_services.tray.removeTray(); }

// A close may only hide the window when there is a tray to bring it back.
void WindowLifecycle::preventWindowClose()
{
    if (m_window)
        m_window->setCloseIntercepted(m_services.tray.backend().isAvailable());
}

void WindowLifecycle::allowWindowClose()
{
    if (m_window)
        m_window->setCloseIntercepted(false);
}

void WindowLifecycle::addWindowListener()
{
    // A second registration would handle each close twice.
    if (!m_window || m_closeListener)
        return;
    m_closeListener =
        connect(m_window.data(), &ui::MainWindow::closeRequested, this, [this] { diagnostics::runDetached(onWindowClose()); });
}

void WindowLifecycle::removeWindowListener()
{
    disconnect(m_closeListener);
    // The empty connection is what hands later closes back to onCloseWithoutListener().
    m_closeListener = {};
}

void WindowLifecycle::onCloseWithoutListener()
{
    // The signed-in shell's listener answers while it is registered.
    if (m_closeListener || m_quitting)
        return;
    diagnostics::runDetached(quitApp());
}

QCoro::Task<> WindowLifecycle::onWindowClose()
{
    // The window and this object may be gone when the disconnect resumes; self is tested before
    // m_window, because m_window is a member.
    QPointer<WindowLifecycle> self(this);
    if (!m_window)
        co_return;
    if (m_window->isCloseIntercepted()) {
        if (m_services.settings.tunnelModeOrDefault() == engine::TunnelMode::tun &&
            m_services.core.isCoreConnected())
            co_await disconnectIgnoringErrors(m_services.core);
        // With the system proxy the connection stays up while the window is away.
        if (self && m_window)
            ui::hideMainWindow(m_window);
        co_return;
    }
    // Without a tray nothing could show the window again or quit: closing quits.
    if (!m_quitting && !m_services.tray.backend().isAvailable()) {
        co_await quitApp();
        co_return;
    }
    // Reached while quitting, or with a tray but no interception: only the connection is ended
    // here.
    co_await disconnectIgnoringErrors(m_services.core);
}

void WindowLifecycle::showMainWindow()
{
    // Without the ui:: the call would find this method instead of the free function.
    if (m_window)
        ui::showMainWindow(m_window);
}

void WindowLifecycle::showOnActivation(platform::DeepLinkSource &links)
{
    // A received link brings the window up just as a plain show request does.
    connect(&links, &platform::DeepLinkSource::showRequested, this, &WindowLifecycle::showMainWindow);
    connect(&links, &platform::DeepLinkSource::linkReceived, this, &WindowLifecycle::showMainWindow);
}

QCoro::Task<> WindowLifecycle::quitApp()
{
    // The quit goes on even if the window goes away meanwhile.
    const ExitLoop exitLoop = m_exitLoop;
    connection::SystemProxyManager &proxyManager = m_services.proxyManager;
    QPointer<WindowLifecycle> self(this);
    // Set before the wait, so a close during the disconnect does not start a second quit.
    m_quitting = true;
    co_await disconnectIgnoringErrors(m_services.core);
    // From here on a close is no longer turned into hiding.
    if (self && m_window)
        m_window->setCloseIntercepted(false);
    if (terminateMacApp())
        co_return;
    // No host took the request: give back a system proxy that a failed
    // disconnect left pointing at the core, then end the loop ourselves.
    try {
        co_await proxyManager.restoreSystemProxy(0);
    } catch (const std::exception &) {
    }
    // The local copy is called, since m_exitLoop may be gone by now.
    exitLoop(kQuitExitStatus);
}

// True means the host took the request, and quitApp() leaves the ending to it; any other answer
// sends quitApp() on to end the loop.
bool WindowLifecycle::terminateMacApp()
{
    const platform::MethodChannel channel(QString::fromLatin1(kLifecycleChannelName));
    return channel.invokeMethod(QString::fromLatin1(kTerminateMethod)).isSuccess();
}

} // namespace solvane::shell
