/*
 * Keeps the user's subscriptions and, by subscription id, the nodes of each one's last successful
 * refresh. A refresh reads share link text directly, or downloads the body and parses it in a
 * worker, and records the outcome only when there are nodes. Changes to the list are saved at
 * once, but the nodes are held in memory only. Since the list can change while a download is
 * awaited, the code finds records again by id afterwards instead of holding on to iterators.
 */
#include "engine/user_subscription_service.h"

#include "engine/subscription_node_service.h"
#include "net/http_error.h"
#include "net/resilient_http_client.h"
#include "platform/clock.h"
#include "util/logger.h"

#include <QUrl>

#include <algorithm>
#include <memory>

namespace solvane::engine {
namespace {

const QString kUserSubscriptionServiceTag = QStringLiteral("UserSubscriptionService");

// Holds the one service. After resetInstance empties it, references obtained from instance()
// earlier are no longer valid.
std::unique_ptr<UserSubscriptionService> &userSubscriptionSlot()
{
    static std::unique_ptr<UserSubscriptionService> service;
    return service;
}

// The content of an exception_ptr can be read only by throwing it again. The pointer must not be
// null.
QString errorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &caught) {
        return QString::fromUtf8(caught.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

EmptySubscriptionError::EmptySubscriptionError()
    : std::runtime_error("No nodes in subscription")
{
}

UserSubscriptionService &UserSubscriptionService::instance()
{
    if (!userSubscriptionSlot())
        userSubscriptionSlot().reset(new UserSubscriptionService);
    return *userSubscriptionSlot();
}

void UserSubscriptionService::resetInstance() { userSubscriptionSlot().reset(); }

QCoro::Task<> UserSubscriptionService::loadUserSubscriptions()
{
    readStoredUserSubscriptions();
    co_return;
}

void UserSubscriptionService::readStoredUserSubscriptions() { m_subscriptions = m_store.load(); }

void UserSubscriptionService::saveUserSubscriptions() { m_store.save(m_subscriptions); }

// Nodes come in the order of the list. A subscription with no kept nodes adds nothing, and nodes
// that occur in two subscriptions appear twice.
NodeList UserSubscriptionService::allSubscriptionNodes() const
{
    NodeList nodes;
    for (const UserSubscription &record : m_subscriptions)
        nodes += m_nodesBySubscriptionId.value(record.id);
    return nodes;
}

QString UserSubscriptionService::newSubscriptionId()
{
    // The id is the current time in milliseconds, pushed past the last one issued in case two are
    // asked for in one millisecond or the clock goes back. With the last id and the clock both at
    // 1000 the candidate is 1001; if a stored record has that id, it becomes 1002.
    qint64 candidate = std::max(platform::Clock::instance().nowMs(), m_lastIssuedId + 1);
    while (isListed(QString::number(candidate)))
        ++candidate;
    m_lastIssuedId = candidate;
    return QString::number(candidate);
}

bool UserSubscriptionService::setKeptNodeLatency(const QString &subscriptionId, qsizetype index, const ProxyNode &tested,
                                                 int latencyMs)
{
    const auto kept = m_nodesBySubscriptionId.find(subscriptionId);
    if (kept == m_nodesBySubscriptionId.end() || index < 0 || index >= kept->size())
        return false;
    ProxyNode &node = (*kept)[index];
    // A refresh may have replaced the nodes while the test ran, leaving another node at this
    // index. The latency is written only if name, server and port still match; otherwise false
    // tells the caller that nothing was changed.
    if (node.name != tested.name || node.server != tested.server || node.port != tested.port)
        return false;
    node.latencyMs = latencyMs;
    return true;
}

void UserSubscriptionService::storeUserSubscription(const UserSubscription &record)
{
    m_subscriptions.append(record);
    saveUserSubscriptions();
}

// Dropping the id also tells a refresh still in progress to store nothing, as it checks the list
// when its download ends.
void UserSubscriptionService::removeUserSubscription(const QString &id)
{
    m_subscriptions.removeIf([&](const UserSubscription &record) { return record.id == id; });
    m_nodesBySubscriptionId.remove(id);
    saveUserSubscriptions();
}

void UserSubscriptionService::renameUserSubscription(const QString &id, const QString &name)
{
    for (UserSubscription &record : m_subscriptions) {
        if (record.id == id)
            record.name = name;
    }
    saveUserSubscriptions();
}

// The record is taken by value because the coroutine goes on after the caller's object may have
// changed or gone. The copy, with its new count and time, is returned with the nodes.
QCoro::Task<SubscriptionRefresh> UserSubscriptionService::refreshUserSubscription(UserSubscription record)
{
    const QString url = record.url.trimmed();
    // Must be read before the first co_await. It tells a record removed during the download from
    // one that was not in the list to begin with, whose nodes are kept so that it can be refreshed
    // first and stored afterwards.
    const bool wasListed = isListed(record.id);
    std::exception_ptr failure;
    try {
        NodeList nodes;
        if (isShareLinkText(url)) {
            nodes = parseShareLinks(url);
        } else {
            const QString body = co_await downloadUserSubscription(url);
            nodes = co_await SubscriptionNodeService::parseNodesInBackground(body);
        }
        // Thrown before anything is recorded, so an empty answer leaves the earlier nodes, count
        // and time in place.
        if (nodes.isEmpty())
            throw EmptySubscriptionError();
        // Removed while it was downloading: keep nothing of it.
        if (!wasListed || isListed(record.id))
            recordRefresh(record, nodes);
        co_return SubscriptionRefresh{record, nodes};
    } catch (...) {
        failure = std::current_exception();
    }
    // Logged and then rethrown unchanged, so callers can still tell EmptySubscriptionError from an
    // HTTP failure.
    util::logLine(kUserSubscriptionServiceTag, QStringLiteral("Failed to fetch subscription %1: %2").arg(record.name, errorText(failure)));
    std::rethrow_exception(failure);
}

QCoro::Task<NodeList> UserSubscriptionService::refreshAllUserSubscriptions()
{
    NodeList result;
    // The list may change while a download runs; walk the ids as they were and
    // skip those removed in the meantime.
    QStringList ids;
    for (const UserSubscription &record : m_subscriptions)
        ids.append(record.id);
    for (const QString &id : ids) {
        const auto current = std::find_if(m_subscriptions.cbegin(), m_subscriptions.cend(),
                                           [&](const UserSubscription &record) { return record.id == id; });
        if (current == m_subscriptions.cend())
            continue;
        // A copy, because the list may change during the co_await below and leave the iterator
        // dangling.
        const UserSubscription record = *current;
        try {
            const SubscriptionRefresh refresh = co_await refreshUserSubscription(record);
            // Checked again after the download, so a subscription removed meanwhile adds no nodes
            // to the result.
            if (isListed(id))
                result += refresh.nodes;
        } catch (...) {
            util::logLine(kUserSubscriptionServiceTag, QStringLiteral("Refresh failed for %1: %2").arg(record.name, errorText(std::current_exception())));
            // One failure does not stop the rest: the nodes of the last good refresh stand in. If
            // the subscription has been removed, this lookup gives an empty list.
            result += m_nodesBySubscriptionId.value(id);
        }
    }
    co_return result;
}

QCoro::Task<QString> UserSubscriptionService::downloadUserSubscription(QString url)
{
    net::HttpHeaders headers;
    headers.set(QStringLiteral("User-Agent"), kSubscriptionUserAgent);
    const net::HttpResult result = co_await net::httpGet(url, headers, kMaxSubscriptionBytes);
    // The fallback path hands back every status; an error page is no subscription.
    if (result.status < 200 || result.status > 299) {
        // The address goes through urlForMessages because it may carry an access token and this
        // text ends up in the log.
        throw net::HttpError(net::HttpErrorKind::Status,
                                 QStringLiteral("HTTP %1 (GET %2)").arg(result.status).arg(net::urlForMessages(QUrl(url))),
                                 result.status);
    }
    co_return result.body;
}

bool UserSubscriptionService::isListed(const QString &id) const
{
    return std::any_of(m_subscriptions.cbegin(), m_subscriptions.cend(),
                       [&](const UserSubscription &record) { return record.id == id; });
}

// Updates the caller's copy and the listed record with the same id. Only count and time are copied
// over, so a rename made during the download is not undone. For an id not in the list, just the
// nodes and the caller's copy change.
void UserSubscriptionService::recordRefresh(UserSubscription &record, const NodeList &nodes)
{
    m_nodesBySubscriptionId.insert(record.id, nodes);
    record.nodeCount = nodes.size();
    record.lastUpdatedAt = QDateTime::fromMSecsSinceEpoch(platform::Clock::instance().nowMs());
    for (UserSubscription &listed : m_subscriptions) {
        if (listed.id == record.id) {
            listed.nodeCount = record.nodeCount;
            listed.lastUpdatedAt = record.lastUpdatedAt;
        }
    }
    saveUserSubscriptions();
    util::logLine(kUserSubscriptionServiceTag, QStringLiteral("Parsed %1 nodes from %2").arg(record.nodeCount).arg(record.name));
}

} // namespace solvane::engine
