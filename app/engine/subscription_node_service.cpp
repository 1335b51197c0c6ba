/*
 * Obtains the node list of the user's subscription and keeps it cached. A fetch runs in three
 * steps: subscriptionUrl or fetchRawSubscriptionUrl finds the source, resolveSubscriptionContent
 * makes its text, and parseNodesInBackground makes the nodes. The fetching methods are coroutines
 * that share the panel cache, and other calls may run while one waits. clearNodeCache therefore
 * raises m_cacheGeneration, and a fetch stores its nodes only while the number it noted beforehand
 * still holds.
 */
#include "engine/subscription_node_service.h"

#include "engine/clash_subscription.h"
#include "net/resilient_http_client.h"
#include "panel/encrypted_http_exception.h"
#include "panel/panel_api.h"
#include "panel/panel_data_cache.h"
#include "panel/tern_v2_core_api.h"
#include "platform/paths.h"
#include "platform/preferences_store.h"
#include "security/secure_keys.h"
#include "security/secure_storage.h"

#include <QDir>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <functional>
#include <memory>

namespace solvane::engine {
namespace {

std::unique_ptr<SubscriptionNodeService> &nodeServiceSlot()
{
    static std::unique_ptr<SubscriptionNodeService> service;
    return service;
}

panel::PanelDataCache &cache() { return panel::PanelDataCache::instance(); }

QString failureText(const std::exception &error) { return QString::fromUtf8(error.what()); }

// Clean-up steps whose failure must not stop the ones after them.
void ignoringFailure(const std::function<void()> &step)
{
    try {
        step();
    } catch (...) {
    }
}

} // namespace

NodeFetchError::NodeFetchError(const QString &cause)
    : std::runtime_error((QStringLiteral("Failed to fetch nodes: ") + cause).toStdString())
{
}

SubscriptionNodeService &SubscriptionNodeService::instance()
{
    if (!nodeServiceSlot())
        nodeServiceSlot().reset(new SubscriptionNodeService);
    return *nodeServiceSlot();
}

// Destroys the service, and the next instance() builds another. A suspended coroutine of the old
// one still uses its members, so none may be pending at this point.
void SubscriptionNodeService::resetInstance() { nodeServiceSlot().reset(); }

QCoro::Task<SubscriptionNodeService::FastLoad> SubscriptionNodeService::fastLoadNodes()
{
    if (const std::optional<NodeList> cached = cache().cachedNodes(); cached && !cached->isEmpty())
        co_return FastLoad{*cached, cache().cachedNodesExpired()};
    NodeList nodes = co_await fetchNodes();
    co_return FastLoad{std::move(nodes), false};
}

// Tries the fresh cache, then a fetch, then cached nodes of whatever age, and throws only when the
// fetch failed and no cached nodes are left. forceRefresh skips just the first step.
QCoro::Task<NodeList> SubscriptionNodeService::fetchNodes(bool forceRefresh)
{
    if (!forceRefresh) {
        // Stale nodes stay in the slot: they are the answer when the fetch fails.
        std::optional<NodeList> cached = co_await readCachedNodes(NodeSlotRead::FreshKeepingStale);
        if (cached && !cached->isEmpty())
            co_return std::move(*cached);
    }

    const quint64 generation = m_cacheGeneration;
    // The cause is carried out of the handlers because the cache read below needs co_await, which
    // C++ does not allow inside a catch block.
    QString failure;
    try {
        const QString url = co_await subscriptionUrl(generation);
        const QString content = co_await resolveSubscriptionContent(url);
        NodeList nodes = co_await parseNodesInBackground(content);
        // If clearNodeCache ran during a wait, the counter went from, say, 4 to 5 while generation
        // is still 4: the nodes go to the caller but not into the cache. An empty list is returned
        // too, yet does not replace cached nodes.
        if (!nodes.isEmpty() && generation == m_cacheGeneration) {
            cache().storeSubscriptionContent(content);
            cache().storeCachedNodes(nodes);
        }
        co_return nodes;
    } catch (const std::exception &error) {
        failure = failureText(error);
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }

    std::optional<NodeList> stale = co_await readCachedNodes(NodeSlotRead::AnyAge);
    if (stale && !stale->isEmpty())
        co_return std::move(*stale);
    throw NodeFetchError(failure);
}

// Unlike fetchNodes, this asks the panel again instead of using a known URL, and a failure throws
// without falling back to cached nodes.
QCoro::Task<NodeList> SubscriptionNodeService::refreshNodes()
{
    const quint64 generation = m_cacheGeneration;
    QString url;
    QString content;
    NodeList nodes;
    QString failure;
    try {
        url = co_await fetchRawSubscriptionUrl();
        content = co_await resolveSubscriptionContent(url);
        nodes = co_await parseNodesInBackground(content);
    } catch (const std::exception &error) {
        failure = failureText(error);
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!failure.isEmpty())
        throw NodeFetchError(failure);
    // A sign-out or sign-in meanwhile: the answer is its caller's, the caches stay the new account's.
    if (generation == m_cacheGeneration) {
        // Clearing comes before the stores, as it would erase them. It also raises the counter, so
        // a fetch begun earlier and still running cannot overwrite these nodes.
        clearNodeCache();
        cache().storeSubscriptionUrl(url);
        persistSubscriptionUrl(url);
        if (!nodes.isEmpty()) {
            cache().storeSubscriptionContent(content);
            cache().storeCachedNodes(nodes);
        }
    }
    co_return nodes;
}

QCoro::Task<std::optional<NodeList>> SubscriptionNodeService::getCachedNodes(bool allowStale)
{
    return readCachedNodes(allowStale ? NodeSlotRead::AnyAge : NodeSlotRead::FreshOnly);
}

// Falls back from the node slot to the cached subscription text, which it parses anew, so no
// network is needed. An exception reads as no cached nodes.
QCoro::Task<std::optional<NodeList>> SubscriptionNodeService::readCachedNodes(NodeSlotRead read)
{
    try {
        std::optional<NodeList> nodes;
        switch (read) {
        case NodeSlotRead::FreshOnly:
            nodes = cache().freshCachedNodes();
            break;
        // Tests the age first and passes over an expired list, which the AnyAge read in fetchNodes
        // can use if the fetch fails.
        case NodeSlotRead::FreshKeepingStale:
            if (!cache().cachedNodesExpired())
                nodes = cache().cachedNodes();
            break;
        case NodeSlotRead::AnyAge:
            nodes = cache().cachedNodes();
            break;
        }
        if (nodes && !nodes->isEmpty())
            co_return nodes;
        const std::optional<QString> content = cache().freshSubscriptionContent();
        if (!content || content->isEmpty())
            co_return std::nullopt;
        const quint64 generation = m_cacheGeneration;
        NodeList parsed = co_await parseNodesInBackground(*content);
        if (!parsed.isEmpty() && generation == m_cacheGeneration)
            cache().storeCachedNodes(parsed);
        co_return parsed;
    } catch (...) {
        co_return std::nullopt;
    }
}

void SubscriptionNodeService::clearNodeCache()
{
    // Raised first, so that running fetches no longer store their nodes, whatever happens to the
    // steps below.
    ++m_cacheGeneration;
    ignoringFailure([] {
        cache().clearCachedSubscriptionContent();
        cache().clearCachedSubscriptionUrl();
        cache().clearCachedNodes();
    });
    ignoringFailure([] { QFile::remove(QDir(platform::Paths::documentsDir()).filePath(kLegacySubscriptionFile)); });
    ignoringFailure([] { platform::PreferencesStore::instance().remove(kLegacyUpdatePreference); });
    ignoringFailure([] { platform::PreferencesStore::instance().remove(kLegacyUrlPreference); });
    ignoringFailure([] { security::deleteSecure(security::secure_keys::kSubscriptionUrl); });
}

NodeList SubscriptionNodeService::parseSubscriptionContent(const QString &text)
{
    // Without engine:: the name would mean this member, and the call would repeat itself without
    // end.
    return engine::parseSubscriptionContent(text);
}

QCoro::Task<NodeList> SubscriptionNodeService::parseNodesInBackground(QString content)
{
    std::optional<NodeList> nodes;
    try {
        nodes = co_await QtConcurrent::run(&engine::parseSubscriptionContent, content);
    } catch (...) {
        // The worker could not run the parse; the calling thread does it below.
    }
    if (!nodes)
        nodes = engine::parseSubscriptionContent(content);
    co_return std::move(*nodes);
}

// Looks in the cache, then in secure storage, then asks the panel. The caller notes generation
// before the first wait, so a URL that arrives after a clear is returned but not stored.
QCoro::Task<QString> SubscriptionNodeService::subscriptionUrl(quint64 generation)
{
    if (std::optional<QString> fresh = cache().freshSubscriptionUrl(); fresh && !fresh->isEmpty())
        co_return *fresh;
    if (std::optional<QString> stored = storedSubscriptionUrl(); stored && !stored->isEmpty()) {
        cache().storeSubscriptionUrl(*stored);
        co_return *stored;
    }
    const QString url = co_await fetchRawSubscriptionUrl();
    if (generation == m_cacheGeneration) {
        cache().storeSubscriptionUrl(url);
        persistSubscriptionUrl(url);
    }
    co_return url;
}

// Returns no address but kPseudoUrlPrefix followed by the content itself;
// resolveSubscriptionContent cuts the prefix off again and downloads nothing. An answer without
// "raw" gives the bare prefix, and so an empty content.
QCoro::Task<QString> SubscriptionNodeService::fetchRawSubscriptionUrl()
{
    util::Json data;
    try {
        data = co_await panel::panelApi().requestUserSub();
    } catch (const panel::EncryptedHttpException &error) {
        throw panel::CoreApiException(error.message());
    }
    const QString raw = data.is_object() ? util::jsonString(data, "raw").value_or(QString()) : QString();
    co_return kPseudoUrlPrefix + raw;
}

QCoro::Task<QString> SubscriptionNodeService::resolveSubscriptionContent(QString url)
{
    if (url.startsWith(kPseudoUrlPrefix))
        co_return url.mid(kPseudoUrlPrefix.size());
    if (isShareLinkText(url))
        co_return url;
    const std::optional<QString> body = co_await downloadSubscription(url);
    if (!body || body->isEmpty())
        throw std::runtime_error("Failed to download subscription");
    co_return *body;
}

// A status other than 200, an empty body and an exception all come back as none. A cookie that
// cannot be read only leaves its header out.
QCoro::Task<std::optional<QString>> SubscriptionNodeService::downloadSubscription(QString url)
{
    net::HttpHeaders headers;
    headers.set(QStringLiteral("User-Agent"), kSubscriptionUserAgent);
    ignoringFailure([&] {
        const std::optional<QString> cookie = m_apiConfig.panelCookie();
        if (cookie && !cookie->isEmpty())
            headers.set(QStringLiteral("Cookie"), *cookie);
    });
    try {
        const net::HttpResult result = co_await net::httpGet(url, headers, kMaxSubscriptionBytes);
        if (result.status == 200 && !result.body.isEmpty())
            co_return result.body;
    } catch (...) {
    }
    co_return std::nullopt;
}

// Reads secure storage, then moves a plain entry from the preferences there. The plain text is
// taken over only if the secure value is missing or empty, and dropped otherwise.
std::optional<QString> SubscriptionNodeService::storedSubscriptionUrl()
{
    std::optional<QString> url;
    ignoringFailure([&] { url = security::readSecure(security::secure_keys::kSubscriptionUrl); });
    ignoringFailure([&] {
        auto &preferences = platform::PreferencesStore::instance();
        const std::optional<QString> plain = preferences.getString(kLegacyUrlPreference);
        // A key that exists but yields no text goes on to the remove below; only a missing key
        // ends here.
        if (!plain && !preferences.contains(kLegacyUrlPreference))
            return;
        if ((!url || url->isEmpty()) && plain && !plain->isEmpty()) {
            // Use it now even when the move below fails; the plain copy then
            // stays for the next try.
            url = plain;
            security::writeSecure(security::secure_keys::kSubscriptionUrl, *plain);
        }
        preferences.remove(kLegacyUrlPreference);
    });
    return url;
}

void SubscriptionNodeService::persistSubscriptionUrl(const QString &url)
{
    // A failed write costs only the saved copy: both callers have put the URL into the cache
    // before this.
    ignoringFailure([&] { security::writeSecure(security::secure_keys::kSubscriptionUrl, url); });
}

} // namespace solvane::engine
