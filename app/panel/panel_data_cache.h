#pragma once

#include "engine/proxy_node.h"
#include "panel/panel_records.h"
#include "util/json.h"

#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace solvane::panel {

// What was last loaded from the panel and the provider's service, in memory
// only, so that switching pages does not fetch everything again. Each slot
// holds a value and, where an age matters, the time it was stored (wall clock
// of the clock seam); each reader decides by the slot's age whether the value
// is good enough. One process-wide instance.
//
// The user, invite and subscription-information values are handed out shared:
// clearPanelCache empties them in place, so a view still holding one sees it
// empty after a logout.
//
// The proxy engine's node, subscription-text and subscription-URL slots belong
// to SubscriptionNodeService, which stores, reads and clears them itself.
class PanelDataCache {
public:
    static constexpr std::chrono::seconds kSubscriptionInfoMaxAge{300};
    static constexpr std::chrono::seconds kNoticesMaxAge{3600};
    static constexpr std::chrono::seconds kInviteDataMaxAge{600};
    static constexpr std::chrono::seconds kAirportConfigMaxAge{43'200};

    static PanelDataCache &instance();
    // Forgets the process-wide instance, as a new process would start (tests).
    static void resetInstance();

    // The user map of the last sign-in (a copy of the top level).
    void storeUserInfo(const util::Json &map);
    std::shared_ptr<util::Json> userInfo() const { return m_user; }

    // The airport configuration's JSON map.
    void cacheAirportConfig(const util::Json &map);
    // Whatever its age.
    std::optional<util::Json> cachedAirportConfig() const { return m_airportConfig; }
    bool isAirportConfigStale() const;
    void clearCachedAirportConfig();

    void cacheSubscriptionInfo(const SubscriptionInfo &info);
    // Whatever its age.
    std::shared_ptr<SubscriptionInfo> subscriptionInfo() const { return m_subscriptionInfo; }
    bool isSubscriptionInfoStale() const;

    void cacheNotices(const QList<Notice> &notices);
    // The notices while at most an hour old; an older list stays in the slot.
    std::optional<QList<Notice>> freshNotices() const;
    // Whatever their age.
    const std::optional<QList<Notice>> &notices() const { return m_notices; }

    void cacheInviteData(const util::Json &map);
    std::shared_ptr<util::Json> inviteData() const { return m_inviteData; }
    bool isInviteDataStale() const;
    void clearInviteCache();

    void cacheDevices(const util::Json &list, qint64 limit);
    const std::optional<util::Json> &devices() const { return m_devices; }
    std::optional<qint64> deviceLimit() const { return m_deviceLimit; }

    // Stores a copy of the "caps" map of a sign-in reply; then fails
    // (RecordReadError) when its "_v" is present and not an integer.
    void storeCapabilities(const util::Json &map);
    // True for every scene until capabilities were stored; then the stored
    // boolean, false for a scene that is missing or holds anything else.
    bool lookupCapability(const QString &scene) const;

    // The proxy engine's slots: the account's nodes, its subscription content
    // and its subscription URL. A fresh read gives the value while it is at
    // most its limit old (inclusive) and clears an older one.
    static constexpr std::chrono::hours kCachedNodesMaxAge{4};
    static constexpr std::chrono::hours kSubscriptionContentMaxAge{6};
    static constexpr std::chrono::hours kSubscriptionUrlMaxAge{12};

    void storeCachedNodes(const QList<engine::ProxyNode> &nodes);
    std::optional<QList<engine::ProxyNode>> freshCachedNodes();
    // Whatever its age.
    const std::optional<QList<engine::ProxyNode>> &cachedNodes() const { return m_nodes.value; }
    // No list, no time, or older than its limit; clears nothing.
    bool cachedNodesExpired() const;
    void clearCachedNodes();

    void storeSubscriptionContent(const QString &content);
    std::optional<QString> freshSubscriptionContent();
    void clearCachedSubscriptionContent();

    void storeSubscriptionUrl(const QString &url);
    std::optional<QString> freshSubscriptionUrl();
    void clearCachedSubscriptionUrl();

    // Logout and QR login: the user, subscription information, invite, device
    // and capability slots. Notices, the airport configuration and the proxy
    // engine's slots stay.
    void clearPanelCache();

private:
    template<typename T>
    struct TimedSlot {
        std::optional<T> value;
        std::optional<qint64> storedAtMs;
    };
    template<typename T>
    static void store(TimedSlot<T> &slot, const T &value);
    template<typename T>
    static std::optional<T> takeFresh(TimedSlot<T> &slot, std::chrono::seconds maxAge);
    template<typename T>
    static void clear(TimedSlot<T> &slot);

    static qint64 nowMs();
    static bool olderThan(const std::optional<qint64> &storedAtMs, std::chrono::seconds maxAge);
    static void emptyInPlace(std::shared_ptr<util::Json> &slot);

    std::shared_ptr<util::Json> m_user;

    std::optional<util::Json> m_airportConfig;
    std::optional<qint64> m_airportConfigAt;

    std::shared_ptr<SubscriptionInfo> m_subscriptionInfo;
    std::optional<qint64> m_subscriptionInfoAt;

    std::optional<QList<Notice>> m_notices;
    std::optional<qint64> m_noticesAt;

    std::shared_ptr<util::Json> m_inviteData;
    std::optional<qint64> m_inviteDataAt;

    std::optional<util::Json> m_devices;
    std::optional<qint64> m_deviceLimit;

    std::optional<util::Json> m_capabilities;

    TimedSlot<QList<engine::ProxyNode>> m_nodes;
    TimedSlot<QString> m_subscriptionContent;
    TimedSlot<QString> m_subscriptionUrl;
};

} // namespace solvane::panel
