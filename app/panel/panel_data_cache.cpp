/*
 * Keeps panel and subscription data in memory slots, several of them paired with the time they
 * were stored. Storing replaces the value and, for those, stamps it with the clock; reading either
 * hands out the value as it is or first measures its age through olderThan. On a logout, shared
 * slots are emptied in place before they are released, which reaches the views holding them, while
 * slots held by value are just reset. The takeFresh readers also clear what has expired.
 */
#include "panel/panel_data_cache.h"

#include "panel/json_record_reader.h"
#include "platform/clock.h"

namespace solvane::panel {
namespace {

// A replaceable pointer rather than a static object, so that resetInstance can destroy the cache
// and the next instance() builds a fresh one. References obtained before a reset are dangling
// afterwards.
std::unique_ptr<PanelDataCache> &dataCacheSlot()
{
    static std::unique_ptr<PanelDataCache> cache;
    return cache;
}

} // namespace

PanelDataCache &PanelDataCache::instance()
{
    if (!dataCacheSlot())
        dataCacheSlot() = std::make_unique<PanelDataCache>();
    return *dataCacheSlot();
}

void PanelDataCache::resetInstance() { dataCacheSlot().reset(); }

qint64 PanelDataCache::nowMs() { return platform::Clock::instance().nowMs(); }

bool PanelDataCache::olderThan(const std::optional<qint64> &storedAtMs, std::chrono::seconds maxAge)
{
    // A missing time counts as too old.
    if (!storedAtMs)
        return true;
    // The limit itself still counts as fresh: with 300 s, an age of 300000 ms is not older and
    // 300001 ms is.
    return nowMs() - *storedAtMs > std::chrono::milliseconds(maxAge).count();
}

void PanelDataCache::emptyInPlace(std::shared_ptr<util::Json> &slot)
{
    // clear() keeps the object or array type, so a holder of the pointer sees an empty container
    // and not null.
    if (slot && (slot->is_object() || slot->is_array()))
        slot->clear();
    slot.reset();
}

// A new object is made for each store, so a view holding the earlier map keeps that one unchanged.
void PanelDataCache::storeUserInfo(const util::Json &map) { m_user = std::make_shared<util::Json>(map); }

void PanelDataCache::cacheAirportConfig(const util::Json &map)
{
    m_airportConfig = map;
    m_airportConfigAt = nowMs();
}

bool PanelDataCache::isAirportConfigStale() const
{
    return !m_airportConfig || olderThan(m_airportConfigAt, kAirportConfigMaxAge);
}

void PanelDataCache::clearCachedAirportConfig()
{
    m_airportConfig.reset();
    m_airportConfigAt.reset();
}

void PanelDataCache::cacheSubscriptionInfo(const SubscriptionInfo &info)
{
    m_subscriptionInfo = std::make_shared<SubscriptionInfo>(info);
    m_subscriptionInfoAt = nowMs();
}

bool PanelDataCache::isSubscriptionInfoStale() const
{
    return !m_subscriptionInfo || olderThan(m_subscriptionInfoAt, kSubscriptionInfoMaxAge);
}

void PanelDataCache::cacheNotices(const QList<Notice> &notices)
{
    m_notices = notices;
    m_noticesAt = nowMs();
}

std::optional<QList<Notice>> PanelDataCache::freshNotices() const
{
    if (!m_notices || olderThan(m_noticesAt, kNoticesMaxAge))
        return std::nullopt;
    return m_notices;
}

void PanelDataCache::cacheInviteData(const util::Json &map)
{
    m_inviteData = std::make_shared<util::Json>(map);
    m_inviteDataAt = nowMs();
}

bool PanelDataCache::isInviteDataStale() const
{
    return !m_inviteData || olderThan(m_inviteDataAt, kInviteDataMaxAge);
}

void PanelDataCache::clearInviteCache()
{
    emptyInPlace(m_inviteData);
    m_inviteDataAt.reset();
}

void PanelDataCache::cacheDevices(const util::Json &list, qint64 limit)
{
    m_devices = list;
    m_deviceLimit = limit;
}

void PanelDataCache::storeCapabilities(const util::Json &map)
{
    m_capabilities = map;
    // A value that is not an object is stored as well; lookupCapability then refuses each scene.
    if (map.is_object())
        JsonRecordReader(map, QStringLiteral("caps")).checkInteger({"_v"});
}

bool PanelDataCache::lookupCapability(const QString &scene) const
{
    if (!m_capabilities)
        return true;
    if (!m_capabilities->is_object())
        return false;
    const auto it = m_capabilities->find(util::toStd(scene));
    // Only a JSON true grants the scene; 1 or "true" does not.
    return it != m_capabilities->end() && it->is_boolean() && it->get<bool>();
}

template<typename T>
void PanelDataCache::store(TimedSlot<T> &slot, const T &value)
{
    slot.value = value;
    slot.storedAtMs = nowMs();
}

template<typename T>
std::optional<T> PanelDataCache::takeFresh(TimedSlot<T> &slot, std::chrono::seconds maxAge)
{
    if (slot.value && !olderThan(slot.storedAtMs, maxAge))
        return slot.value;
    clear(slot);
    return std::nullopt;
}

template<typename T>
void PanelDataCache::clear(TimedSlot<T> &slot)
{
    slot.value.reset();
    slot.storedAtMs.reset();
}

void PanelDataCache::storeCachedNodes(const QList<engine::ProxyNode> &nodes) { store(m_nodes, nodes); }

std::optional<QList<engine::ProxyNode>> PanelDataCache::freshCachedNodes()
{
    return takeFresh(m_nodes, kCachedNodesMaxAge);
}

bool PanelDataCache::cachedNodesExpired() const
{
    return !m_nodes.value || olderThan(m_nodes.storedAtMs, kCachedNodesMaxAge);
}

void PanelDataCache::clearCachedNodes() { clear(m_nodes); }

void PanelDataCache::storeSubscriptionContent(const QString &content) { store(m_subscriptionContent, content); }

std::optional<QString> PanelDataCache::freshSubscriptionContent()
{
    return takeFresh(m_subscriptionContent, kSubscriptionContentMaxAge);
}

void PanelDataCache::clearCachedSubscriptionContent() { clear(m_subscriptionContent); }

void PanelDataCache::storeSubscriptionUrl(const QString &url) { store(m_subscriptionUrl, url); }

std::optional<QString> PanelDataCache::freshSubscriptionUrl()
{
    return takeFresh(m_subscriptionUrl, kSubscriptionUrlMaxAge);
}

void PanelDataCache::clearCachedSubscriptionUrl() { clear(m_subscriptionUrl); }

void PanelDataCache::clearPanelCache()
{
    emptyInPlace(m_user);
    // Overwritten before the pointer is released, because afterwards the cache could no longer
    // reach the object that views share.
    if (m_subscriptionInfo)
        *m_subscriptionInfo = SubscriptionInfo{};
    m_subscriptionInfo.reset();
    m_subscriptionInfoAt.reset();
    clearInviteCache();
    m_devices.reset();
    m_deviceLimit.reset();
    // From here lookupCapability answers true for each scene again, until capabilities are stored
    // anew.
    m_capabilities.reset();
}

} // namespace solvane::panel
