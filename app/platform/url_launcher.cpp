#include "platform/url_launcher.h"

#include "util/logger.h"

#include <QDesktopServices>
#include <QProcess>

#include <qcoro/qcoroprocess.h>

namespace solvane::platform {
namespace {

const QString kUrlLauncherTag = QStringLiteral("UrlLauncher");

UrlLauncher *&installedLauncher()
{
    static UrlLauncher *launcher = nullptr;
    return launcher;
}

} // namespace

QCoro::Task<bool> UrlLauncher::openExternalChecked(QUrl url) { co_return openExternal(url); }

UrlLauncher &UrlLauncher::instance()
{
    static DesktopUrlLauncher desktop;
    return installedLauncher() ? *installedLauncher() : desktop;
}

void UrlLauncher::setInstance(UrlLauncher *launcher) { installedLauncher() = launcher; }

DesktopUrlLauncher::DesktopUrlLauncher(std::chrono::milliseconds verdictWait)
    : m_verdictWait(verdictWait)
{
}

bool DesktopUrlLauncher::openExternal(const QUrl &url) { return QDesktopServices::openUrl(url); }

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
QCoro::Task<bool> DesktopUrlLauncher::openExternalChecked(QUrl url)
{
    // Not owned by this call: an opener still running at the end is left to
    // run and deletes itself when it ends.
    auto *opener = new QProcess;
    opener->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    opener->setStandardOutputFile(QProcess::nullDevice());
    // The address is the opener's one argument; no shell sees it.
    const QStringList arguments{url.toString(QUrl::FullyEncoded)};
    if (!co_await qCoro(opener).start(QStringLiteral("xdg-open"), arguments, QIODevice::ReadOnly)) {
        delete opener;
        co_return QDesktopServices::openUrl(url);
    }
    // An opener that ended before the wait began counts as finished too.
    const bool finished =
        co_await qCoro(opener).waitForFinished(m_verdictWait) || opener->state() == QProcess::NotRunning;
    if (!finished) {
        QObject::connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
        co_return true;
    }
    const bool opened = opener->exitStatus() == QProcess::NormalExit && opener->exitCode() == 0;
    if (!opened)
        util::logLine(kUrlLauncherTag, QStringLiteral("xdg-open could not open the address (exit status %1)")
                                           .arg(opener->exitCode()));
    delete opener;
    co_return opened;
}
#else
QCoro::Task<bool> DesktopUrlLauncher::openExternalChecked(QUrl url) { co_return openExternal(url); }
#endif

} // namespace solvane::platform
