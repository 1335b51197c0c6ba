#pragma once

#include "engine/share_links.h"
#include "engine/user_subscription.h"
#include "engine/user_subscription_store.h"

#include <QHash>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace solvane::engine {

// A refresh whose subscription gave no node (an empty body, a page that is no
// subscription, share links that cannot be read). The earlier nodes stay.
class EmptySubscriptionError : public std::runtime_error {
public:
    EmptySubscriptionError();
};

// What one refresh stored: the nodes, and the record with its new node count
// and update time (for a record the caller has not stored yet).
struct SubscriptionRefresh {
    UserSubscription subscription;
    NodeList nodes;
};

// The subscriptions the user added in free mode and their nodes. The list is
// kept in the preferences; the nodes are kept in memory by subscription id and
// exist only after a refresh in this process. Downloads and parses never hold
// the window: the parse runs in a worker thread.
//
// A refresh that fails (transport failure, an HTTP error status, no node in
// the body) keeps the subscription's earlier nodes, count and update time and
// throws. Subscriptions removed while a refresh runs stay removed, and their
// late results are dropped.
class UserSubscriptionService {
public:
    // The process-wide service, created on first use.
    static UserSubscriptionService &instance();
    // Forgets the process-wide service, as a new process would start (tests).
    static void resetInstance();

    // Start-up and the free-mode shell: the stored list. Never throws.
    QCoro::Task<> loadUserSubscriptions();
    void readStoredUserSubscriptions();
    // Throws platform::PreferencesError.
    void saveUserSubscriptions();

    QList<UserSubscription> userSubscriptions() const { return m_subscriptions; }
    const QHash<QString, NodeList> &nodesBySubscriptionId() const { return m_nodesBySubscriptionId; }
    // The kept nodes of every subscription, in list order.
    NodeList allSubscriptionNodes() const;

    // An id for a new subscription: the current time in epoch milliseconds as
    // decimal text, moved on when that is not later than the last id given or
    // is already taken, so two subscriptions added in one millisecond differ.
    QString newSubscriptionId();

    // A latency test's result for the kept node at index of a subscription.
    // The list may have been replaced or removed while the test ran: the value
    // lands only when the node there is still the tested one (same name,
    // server and port). Answers whether it landed.
    bool setKeptNodeLatency(const QString &subscriptionId, qsizetype index, const ProxyNode &tested, int latencyMs);

    // Each saves the list (throws platform::PreferencesError).
    void storeUserSubscription(const UserSubscription &record);
    void removeUserSubscription(const QString &id);
    void renameUserSubscription(const QString &id, const QString &name);

    // Downloads (or, for share-link text, reads) one subscription and keeps its
    // nodes under its id. The record need not be stored yet. Throws the error
    // that stopped it (EmptySubscriptionError when it gave no node).
    QCoro::Task<SubscriptionRefresh> refreshUserSubscription(UserSubscription record);
    // Every subscription in turn; one that fails contributes its earlier nodes.
    QCoro::Task<NodeList> refreshAllUserSubscriptions();
    // The body of a 2xx answer; an HTTP error status throws service::HttpError.
    static QCoro::Task<QString> downloadUserSubscription(QString url);

private:
    UserSubscriptionService() = default;

    bool isListed(const QString &id) const;
    void recordRefresh(UserSubscription &record, const NodeList &nodes);

    UserSubscriptionStore m_store;
    QList<UserSubscription> m_subscriptions;
    QHash<QString, NodeList> m_nodesBySubscriptionId;
    qint64 m_lastIssuedId = 0;
};

} // namespace solvane::engine
