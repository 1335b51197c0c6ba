/*
 * Leads the ways the application can end to one restore of the system proxy. The lifecycle channel
 * and the signal watcher both call requestTermination, which ends the event loop; the aboutToQuit
 * that follows runs applicationShouldTerminate, which lends the backend to a ProxyStateRestorer.
 * Neither request path therefore has to restore anything itself.
 */
#include "app_delegate.h"

#include "lifecycle_channel.h"
#include "proxy_state_restorer.h"

#include "connection/desktop_proxy_state_file.h"

#include <QApplication>

namespace solvane::host {

AppDelegate::AppDelegate(QApplication &app, std::unique_ptr<platform::SystemProxyBackend> backend,
                         std::chrono::milliseconds forcedExitGrace)
    : QObject(&app)
    , m_backend(std::move(backend))
{
    QApplication::setQuitOnLastWindowClosed(false);
    // The channel is a child of this object, so it is deleted after m_backend is already gone; its
    // callback only ends the loop and must not touch the backend.
    m_channel = new LifecycleChannel([this] { requestTermination(); }, this);
    m_signals = new TerminationSignalWatcher(this, forcedExitGrace);
    connect(m_signals, &TerminationSignalWatcher::terminationRequested, this, &AppDelegate::requestTermination);
    // aboutToQuit comes however the event loop ends, and before the process does.
    connect(&app, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationShouldTerminate);
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationShouldTerminate()
{
    // The restorer lives for this call only and borrows the backend. It has to work synchronously,
    // because nothing queued here would still be delivered.
    ProxyStateRestorer(*m_backend, desktopProxyStateFilePath()).restoreOwnedSocksProxyStateIfNeeded();
}

void AppDelegate::requestTermination()
{
    // exit(), not quit(): a window that refuses to close (hide-to-tray) must not cancel it.
    QCoreApplication::exit(0);
}

QString AppDelegate::desktopProxyStateFilePath() { return connection::DesktopProxyStateFile::path(); }

AppDelegate *installTerminationRestore(QApplication &app)
{
    return installTerminationRestore(
        app, platform::SystemProxyBackend::createPlatformDefault(QStringLiteral("/usr/sbin/networksetup")));
}

AppDelegate *installTerminationRestore(QApplication &app, std::unique_ptr<platform::SystemProxyBackend> backend,
                                       std::chrono::milliseconds forcedExitGrace)
{
    return new AppDelegate(app, std::move(backend), forcedExitGrace);
}

} // namespace solvane::host
