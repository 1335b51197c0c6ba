/*
 * Supplies the rule set for the current airport from memory, the cache file or the panel.
 * refreshRoutingRules loads the file once, accepts the held set only when its airport id matches,
 * and fetches when that set is missing, stale or the caller forces it. A fetched set replaces
 * m_current and is then written to the file. Both the panel's answer and the cached object go
 * through rulesFromApi, so the list keys must stay the same in the panel's format and in
 * saveRulesCache.
 */
#include "engine/routing_rules.h"

#include "engine/node_values.h"
#include "panel/action_client.h"
#include "panel/airport_service.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "security/api_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <limits>

namespace solvane::engine {
namespace {

// Absent values and values that asText cannot turn into text both come back as an empty text.
QString trimmedText(const util::Json &object, const char *key)
{
    const util::Json *value = presentValue(object, key);
    const std::optional<std::string> text = value ? asText(*value) : std::nullopt;
    return text ? QString::fromStdString(*text).trimmed() : QString();
}

} // namespace

RoutingRules &RoutingRules::instance()
{
    static RoutingRules *rules = new RoutingRules; // lives for the whole run
    return *rules;
}

QCoro::Task<std::optional<RoutingRuleSet>> RoutingRules::rulesForMode(RouteMode mode)
{
    if (mode == RouteMode::global)
        co_return std::nullopt;
    co_return co_await refreshRoutingRules(false);
}

QCoro::Task<std::optional<RoutingRuleSet>> RoutingRules::refreshRoutingRules(bool force)
{
    ensureRulesCacheLoaded();
    // Read before the fetch suspends, so the new set is labelled with the airport that was current
    // when the refresh began.
    const QString airportId = panel::airportService().airportId().trimmed();
    std::optional<RoutingRuleSet> held;
    // A set for another airport is passed over but not erased; it stays in m_current until a fetch
    // replaces it.
    if (m_current && m_current->airportId.trimmed() == airportId)
        held = m_current;
    if (!force && held && isFresh(*held, platform::Clock::instance().nowMs()))
        co_return held;

    std::optional<QString> token;
    // A token that cannot be read is treated like a missing one, so the caller gets no exception.
    try {
        token = security::ApiConfig().readSessionToken();
    } catch (const std::exception &) {
        token.reset();
    }
    // Without a session there is nothing to fetch with, so the held set is answered even if it is
    // stale or a refresh was forced.
    if (!token || token->isEmpty())
        co_return held;

    util::Json data;
    try {
        data = co_await fetchRoutingRules();
    } catch (const std::exception &) {
        co_return held;
    }
    RoutingRuleSet fetched = rulesFromApi(data, airportId, platform::Clock::instance().nowMs());
    // Memory is updated before the file is written, so the result does not depend on the disk.
    m_current = fetched;
    saveRulesCache(fetched); // a set that could not be cached still serves this run
    co_return fetched;
}

void RoutingRules::ensureRulesCacheLoaded()
{
    if (m_cacheLoaded)
        return;
    // Set before the read, so a missing or broken file is not tried again at every connect.
    m_cacheLoaded = true;
    if (std::optional<RoutingRuleSet> cached = loadRulesCache())
        m_current = std::move(cached);
}

QCoro::Task<util::Json> RoutingRules::fetchRoutingRules()
{
    co_return co_await panel::callAction(QString::fromLatin1(kFetchAction));
}

QString RoutingRules::cacheFilePath()
{
    return QDir(platform::Paths::appSupportDir()).filePath(QString::fromLatin1(kCacheFileName));
}

RoutingRuleSet RoutingRules::rulesFromApi(const util::Json &data, const QString &airportId, qint64 nowMs)
{
    RoutingRuleSet rules;
    const util::Json *version = presentValue(data, "version");
    // An absent version becomes an empty text and the fetched set is still used in this run.
    // rulesFromCacheJson requires a version, so such a set is not taken back from the file.
    rules.version = QString::fromStdString(version ? asText(*version).value_or("") : "");
    rules.airportId = airportId;
    rules.fetchedAtMs = nowMs;
    const auto list = [&](const char *key) {
        const util::Json *value = presentValue(data, key);
        return value ? parseRuleList(*value) : QStringList();
    };
    rules.directDomains = list("direct_domains");
    rules.directIps = list("direct_ips");
    rules.blockDomains = list("block_domains");
    rules.proxyDomains = list("proxy_domains");
    return rules;
}

std::optional<RoutingRuleSet> RoutingRules::rulesFromCacheJson(const util::Json &object, qint64 nowMs)
{
    // The current time goes in as a default and stays when "fetched_at" is missing or unusable.
    RoutingRuleSet rules = rulesFromApi(object, trimmedText(object, "airport_id"), nowMs);
    rules.version = rules.version.trimmed();
    if (rules.version.isEmpty() || rules.airportId.isEmpty())
        return std::nullopt;
    if (const util::Json *fetchedAt = presentValue(object, "fetched_at");
        fetchedAt && (fetchedAt->is_number_integer() || fetchedAt->is_string())) {
        // Bounds the seconds so that the multiplication by 1000 cannot overflow. A stored
        // 1700000000 becomes 1700000000000 ms.
        constexpr std::int64_t kMaxSeconds = std::numeric_limits<std::int64_t>::max() / 1000;
        if (std::optional<std::int64_t> seconds = parseFlexibleInt(*fetchedAt);
            seconds && *seconds > -kMaxSeconds && *seconds < kMaxSeconds)
            rules.fetchedAtMs = *seconds * 1000;
    }
    return rules;
}

QStringList RoutingRules::parseRuleList(const util::Json &value)
{
    QStringList entries;
    if (!value.is_array())
        return entries;
    // Provider lists run to tens of thousands of entries: the set finds repeats
    // in constant time, the list keeps the order of first occurrence.
    QSet<QString> seen;
    // The item count is an upper limit, since blanks and repeats are dropped.
    seen.reserve(qsizetype(value.size()));
    for (const util::Json &item : value) {
        const std::optional<std::string> text = asText(item);
        if (!text)
            continue;
        const QString entry = QString::fromStdString(*text).trimmed();
        // Comparison comes after trimming, so " a.com" and "a.com" are one entry.
        if (!entry.isEmpty() && !seen.contains(entry)) {
            seen.insert(entry);
            entries.append(entry);
        }
    }
    return entries;
}

std::optional<RoutingRuleSet> RoutingRules::loadRulesCache()
{
    QFile file(cacheFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray content = file.readAll().trimmed();
    if (content.isEmpty())
        return std::nullopt;
    const std::optional<util::Json> json = util::parseJson(content.toStdString());
    if (!json || !json->is_object())
        return std::nullopt;
    return rulesFromCacheJson(*json, platform::Clock::instance().nowMs());
}

bool RoutingRules::saveRulesCache(const RoutingRuleSet &rules)
{
    const QString path = cacheFilePath();
    // mkpath also succeeds when the folder already exists, so only a real failure ends the save
    // here.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // The time is stored in whole seconds: 1700000000999 ms is written as 1700000000 and read back
    // as 1700000000000. A reloaded set thus looks up to 999 ms older than it is.
    const util::Json object = {{"version", rules.version.toStdString()},
                               {"airport_id", rules.airportId.toStdString()},
                               {"fetched_at", rules.fetchedAtMs / 1000},
                               {"direct_domains", util::toJsonArray(rules.directDomains)},
                               {"direct_ips", util::toJsonArray(rules.directIps)},
                               {"block_domains", util::toJsonArray(rules.blockDomains)},
                               {"proxy_domains", util::toJsonArray(rules.proxyDomains)}};
    // QSaveFile writes to a temporary file and replaces the target on commit, so an interrupted
    // save leaves the previous cache intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const std::string text = object.dump(-1, ' ', false, util::Json::error_handler_t::replace);
    file.write(text.data(), qint64(text.size()));
    // Also false when the write above failed, which is why that result is not checked separately.
    return file.commit();
}

bool RoutingRules::isFresh(const RoutingRuleSet &rules, qint64 nowMs)
{
    // The limit is six hours, or 21,600,000 ms, and a set of exactly that age is still fresh.
    return nowMs - rules.fetchedAtMs <= std::chrono::milliseconds(kFreshFor).count();
}

} // namespace solvane::engine
