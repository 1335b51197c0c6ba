#pragma once

#include "engine/share_links.h"
#include "security/api_config.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace solvane::engine {

// Subscription servers answer Clash clients with their full node lists.
inline constexpr QLatin1String kSubscriptionUserAgent{"ClashForWindows/0.20.39"};
// A subscription body larger than this is refused by the transport.
inline constexpr qint64 kMaxSubscriptionBytes = 32LL * 1024 * 1024;

// The failure fetchNodes reports: "Failed to fetch nodes: " and the cause.
class NodeFetchError : public std::runtime_error {
public:
    explicit NodeFetchError(const QString &cause);
};

// The proxy nodes of the signed-in account. The panel hands out the account's
// subscription as raw text; the service keeps it as a pseudo URL
// ("tern-v2-raw://" + the text), resolves that to subscription content, parses
// it in a worker thread and keeps nodes, content and URL in the panel data
// cache, each with its own lifetime.
//
// The pseudo URL carries every node credential of the account, so it is kept
// across launches only in the encrypted secure storage; a copy that older
// versions left in the plain preference is moved there when found.
class SubscriptionNodeService {
public:
    static constexpr QLatin1String kPseudoUrlPrefix{"tern-v2-raw://"};
    // Items of older versions, only ever removed (the URL one is first moved
    // into the secure storage).
    static constexpr QLatin1String kLegacyUrlPreference{"cached_subscription_url"};
    static constexpr QLatin1String kLegacyUpdatePreference{"nodes_last_update"};
    static constexpr QLatin1String kLegacySubscriptionFile{"subscription.txt"};

    struct FastLoad {
        NodeList nodes;
        bool expired = false;
    };

    // The process-wide service, created on first use.
    static SubscriptionNodeService &instance();
    // Forgets the process-wide service, as a new process would start (tests).
    static void resetInstance();

    // The cached nodes whatever their age, with whether they are expired; with
    // none cached, a fetch (never expired). Failures of fetchNodes pass through.
    QCoro::Task<FastLoad> fastLoadNodes();
    // Fresh cached nodes unless forced, else the account's subscription fetched
    // and parsed; on any failure the cached nodes, stale ones included, else
    // NodeFetchError. An account without subscription content gives no nodes.
    QCoro::Task<NodeList> fetchNodes(bool forceRefresh = false);
    // The account's subscription asked of the panel afresh, no cached copy
    // used. Only a success replaces the cached URL, content and nodes; a
    // failure throws NodeFetchError and leaves every copy as it was, so a
    // refresh that cannot reach the panel loses nothing.
    QCoro::Task<NodeList> refreshNodes();
    // The cached nodes (fresh ones unless stale ones are allowed), else the
    // nodes of the fresh cached content; none when neither gives any. Never
    // throws.
    QCoro::Task<std::optional<NodeList>> getCachedNodes(bool allowStale = false);
    // Forgets the nodes, content and URL, in memory and on disk, also those a
    // fetch still running would store. Called at sign-out and at every
    // sign-in, so one account's nodes never serve another. Never throws.
    void clearNodeCache();

    // Safe to call from a worker; never throws.
    static NodeList parseSubscriptionContent(const QString &text);
    // The same parse in a worker thread, so a large subscription does not hold
    // the window; runs on the calling thread when the worker fails.
    static QCoro::Task<NodeList> parseNodesInBackground(QString content);

private:
    SubscriptionNodeService() = default;

    enum class NodeSlotRead {
        FreshOnly,         // an old list is cleared
        FreshKeepingStale, // an old list is passed over but kept
        AnyAge,
    };
    // The node slot as read, else the nodes of the fresh cached content.
    QCoro::Task<std::optional<NodeList>> readCachedNodes(NodeSlotRead read);

    // generation: the cache generation the fetch began in; a URL that arrives
    // after a clear is used but not kept.
    QCoro::Task<QString> subscriptionUrl(quint64 generation);
    QCoro::Task<QString> fetchRawSubscriptionUrl();
    QCoro::Task<QString> resolveSubscriptionContent(QString url);
    QCoro::Task<std::optional<QString>> downloadSubscription(QString url);
    std::optional<QString> storedSubscriptionUrl();
    void persistSubscriptionUrl(const QString &url);

    security::ApiConfig m_apiConfig;
    // Moves on with every clearNodeCache: a fetch that began before a sign-out
    // or sign-in answers its caller but leaves nothing in the caches.
    quint64 m_cacheGeneration = 0;
};

} // namespace solvane::engine
