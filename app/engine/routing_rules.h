#pragma once

#include "engine/route_mode.h"
#include "engine/routing_rule_set.h"
#include "util/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace solvane::engine {

// The provider's routing rules: fetched from the panel, kept in memory and in
// the cache file of the application-support directory, and handed to the
// configuration at every connect. A set fetched for another airport is never
// used. No failure reaches the caller: it gets the set it can trust, or none,
// and the configuration then uses its built-in rules.
class RoutingRules {
public:
    static constexpr std::chrono::seconds kFreshFor{6 * 60 * 60};
    static constexpr const char *kCacheFileName = "routing_rules.json";
    static constexpr const char *kFetchAction = "user.routing_rules";

    // The process-wide instance; tests make their own.
    static RoutingRules &instance();

    // None in global mode (nothing is read or fetched); otherwise the set of a
    // refresh without force.
    QCoro::Task<std::optional<RoutingRuleSet>> rulesForMode(RouteMode mode);
    // The held set for the current airport when it is fresh and not forced;
    // otherwise fetched (with a session token), cached and answered. A failed
    // fetch answers the held set.
    QCoro::Task<std::optional<RoutingRuleSet>> refreshRoutingRules(bool force = false);
    // Reads the cache file into memory, once per instance.
    void ensureRulesCacheLoaded();
    // The panel's answer to the routing-rules action; throws what the panel call throws.
    QCoro::Task<util::Json> fetchRoutingRules();

    const std::optional<RoutingRuleSet> &currentRules() const { return m_current; }

    static QString cacheFilePath();
    static RoutingRuleSet rulesFromApi(const util::Json &data, const QString &airportId, qint64 nowMs);
    // None unless both the version and the airport id are non-empty texts.
    static std::optional<RoutingRuleSet> rulesFromCacheJson(const util::Json &object, qint64 nowMs);
    // Texts of a list, trimmed, without empty ones, nulls and repeats.
    static QStringList parseRuleList(const util::Json &value);
    // None when the file is missing, empty or unreadable.
    static std::optional<RoutingRuleSet> loadRulesCache();
    // Replaces the file (creating its folder); false when it cannot be written.
    static bool saveRulesCache(const RoutingRuleSet &rules);

private:
    static bool isFresh(const RoutingRuleSet &rules, qint64 nowMs);

    std::optional<RoutingRuleSet> m_current;
    bool m_cacheLoaded = false;
};

} // namespace solvane::engine
