#include "shell/external_links.h"

#include "net/local_host.h"
#include "platform/process_runner.h"
#include "platform/url_launcher.h"
#include "util/logger.h"

#include <QStringList>
#include <QUrl>

namespace solvane::shell {
namespace {

const QString kExternalLinksTag = QStringLiteral("RootShellNew");
// The desktop's generic opener: it hands the address to the default browser.
const QString kSystemOpener = QStringLiteral("xdg-open");

} // namespace

QCoro::Task<bool> openSafeExternalUrl(QString url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        co_return false;
    if (parsed.scheme().toLower() != QLatin1String("https")) {
        util::logLine(kExternalLinksTag, QStringLiteral("Blocked non-HTTPS URL: ") + url);
        co_return false;
    }
    // The provider's text must not send the browser into this computer or
    // its network (a router's page, a cloud's metadata address).
    if (net::LocalHost::isLocalNetwork(parsed.host())) {
        util::logLine(kExternalLinksTag, QStringLiteral("Blocked local URL: ") + url);
        co_return false;
    }
    if (co_await platform::UrlLauncher::instance().openExternalChecked(parsed))
        co_return true;
    // The address is the opener's one argument; no shell sees it.
    QStringList arguments;
    arguments << parsed.toString(QUrl::FullyEncoded);
    const platform::ProcessResult result = co_await platform::ProcessRunner::instance().run(kSystemOpener, arguments);
    co_return result.succeeded();
}

void openSettingsLink(const QString &url)
{
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    const bool webAddress = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    if (!parsed.isValid() || !webAddress || parsed.host().isEmpty())
        return;
    platform::UrlLauncher::instance().openExternal(parsed);
}

} // namespace solvane::shell
