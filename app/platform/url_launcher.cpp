#include "platform/url_launcher.h"

#include <QDesktopServices>

namespace solvane::platform {
namespace {

UrlLauncher *&installedLauncher()
{
    static UrlLauncher *launcher = nullptr;
    return launcher;
}

} // namespace

UrlLauncher &UrlLauncher::instance()
{
    static DesktopUrlLauncher desktop;
    return installedLauncher() ? *installedLauncher() : desktop;
}

void UrlLauncher::setInstance(UrlLauncher *launcher) { installedLauncher() = launcher; }

bool DesktopUrlLauncher::openExternal(const QUrl &url) { return QDesktopServices::openUrl(url); }

} // namespace solvane::platform
