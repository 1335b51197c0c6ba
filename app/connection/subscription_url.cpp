/*
 * Decides what text may be added as a subscription and derives a default name from it. Both
 * functions test for share-link text first and parse it as a URL only when that fails.
 */
#include "connection/subscription_url.h"

#include "engine/share_links.h"

#include <QUrl>

#include <optional>

namespace solvane::connection {
namespace {

constexpr qsizetype kPlainNameLimit = 30;

std::optional<QUrl> parseUri(const QString &text)
{
    // Strict mode rejects malformed text instead of repairing it. This checks syntax only;
    // isValidSubscriptionUrl() tests the scheme itself.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QString shareLinkName(const QString &text)
{
    try {
        const engine::NodeList nodes = engine::parseShareLinks(text);
        if (!nodes.isEmpty() && !nodes.first().name.isEmpty())
            return nodes.first().name;
    } catch (const std::exception &) {
        // Unreadable links are named after their scheme.
    }
    return text.left(text.indexOf(QStringLiteral("://"))).toUpper();
}

} // namespace

bool isValidSubscriptionUrl(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    if (engine::isShareLinkText(trimmed))
        return true;
    const std::optional<QUrl> url = parseUri(trimmed);
    if (!url)
        return false;
    const QString scheme = url->scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QString subscriptionDisplayName(const QString &url)
{
    if (engine::isShareLinkText(url))
        return shareLinkName(url);
    if (const std::optional<QUrl> parsed = parseUri(url))
        return parsed->host();
    return url.size() <= kPlainNameLimit ? url : url.left(kPlainNameLimit) + QStringLiteral("...");
}

} // namespace solvane::connection
