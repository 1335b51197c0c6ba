/*
 * Names the application for Qt and hands whatever escapes an event handler to the error hook, so
 * the event loop goes on.
 */
#include "shell/application.h"

#include "diagnostics/error_hooks.h"

namespace solvane::shell {

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Solvane"));
    setOrganizationName(QStringLiteral("Solvane"));
    setApplicationVersion(QStringLiteral(SOLVANE_VERSION));
    setQuitOnLastWindowClosed(false);
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        diagnostics::onPlatformError(std::current_exception());
        // The event counts as not handled.
        return false;
    }
}

} // namespace solvane::shell
