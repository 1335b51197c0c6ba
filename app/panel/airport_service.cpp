/*
 * Keeps the configuration of the airport in force, in memory for the application and as copies in
 * PanelDataCache and secure storage. Start-up uses a stored copy at once if its id matches and
 * refreshes it in the background when stale; otherwise it waits, within a limit, for the bootstrap
 * request. Configurations also arrive with key registrations, through a handler set in the
 * constructor. The id in force decides what may be cached, so it has to be restored before any
 * comparison. Coroutines that use the object after a wait hold a QPointer, since resetInstance can
 * destroy it meanwhile.
 */
#include "panel/airport_service.h"

#include "net/http_time_limit.h"
#include "net/name_resolver.h"
#include "net/resilient_http_client.h"
#include "panel/airport_errors.h"
#include "panel/api_domain_manager.h"
#include "panel/json_record_reader.h"
#include "panel/middleware_endpoints.h"
#include "panel/panel_data_cache.h"
#include "panel/session_key_exchange.h"
#include "platform/clock.h"
#include "security/api_config.h"
#include "security/secure_keys.h"
#include "security/secure_storage.h"
#include "util/logger.h"

#include <QPointer>

#include <array>
#include <memory>

namespace solvane::panel {
namespace {

const QString kAirportServiceTag = QStringLiteral("AirportService");

constexpr int kCodeOk = 0;
constexpr int kCodeInvalidAirport = 4001;
constexpr int kCodeAirportSuspended = 4002;

// Secure-storage entries that belong to one airport, deleted in this order
// when the cached copy turns out to be another airport's.
constexpr std::array kAirportBoundKeys{
    security::secure_keys::kMasterKey, security::secure_keys::kKeyId, security::secure_keys::kKeyTimestamp, security::secure_keys::kKeyInfo,
    security::secure_keys::kApiToken, security::secure_keys::kApiAuthData, security::secure_keys::kPanelCookie, security::secure_keys::kSessionToken,
};

// Owns the instance. resetInstance empties the slot, and the next instance() call fills it with a
// new service.
std::unique_ptr<AirportService> &airportServiceSlot()
{
    static std::unique_ptr<AirportService> service;
    return service;
}

QString errorText(const std::exception &error) { return QString::fromUtf8(error.what()); }

// Compares as a double, so 0 and 0.0 both match kCodeOk. A missing code or the text "0" matches
// nothing and ends up as a failed request.
bool isCode(const util::Json &code, int wanted) { return code.is_number() && code.get<double>() == wanted; }

util::Json parseBootstrapReply(const QString &body)
{
    util::Json reply;
    try {
        reply = util::Json::parse(body.toStdString());
    } catch (const util::Json::parse_error &error) {
        throw AirportConfigError(QStringLiteral("Invalid JSON response: ") + errorText(error));
    }
    // Valid JSON can also be an array or a bare number; refusing those here lets fetchConfig look
    // up keys without further type checks.
    if (!reply.is_object())
        throw AirportConfigError(QStringLiteral("Invalid response format: expected JSON object"));
    return reply;
}

// A registration's configuration that cannot be read is dropped: the session
// key of the same answer is still good.
QCoro::Task<> applyRegistrationConfig(util::Json map)
{
    try {
        co_await airportService().applyServiceConfig(std::move(map));
    } catch (const std::exception &error) {
        util::logLine(kAirportServiceTag, QStringLiteral("Service configuration ignored: ") + errorText(error));
    }
}

} // namespace

AirportService::AirportService(QObject *parent)
    : QObject(parent)
{
    // Both handlers are free functions that look the service up on each call. They hold no pointer
    // to this object and so do not dangle after resetInstance.
    SessionKeyExchange::setServiceConfigHandler(applyRegistrationConfig);
    net::NameResolver::setConfiguredDnsServers(airportDnsServers);
}

QStringList airportDnsServers()
{
    const std::optional<AirportConfig> &config = airportService().config();
    // The list is empty until a configuration is in force, which is also the case when the first
    // bootstrap request goes out with no stored copy.
    return config ? config->dnsList : QStringList{};
}

AirportService &AirportService::instance()
{
    if (!airportServiceSlot())
        airportServiceSlot() = std::make_unique<AirportService>();
    return *airportServiceSlot();
}

void AirportService::resetInstance() { airportServiceSlot().reset(); }

QString AirportService::airportId() const
{
    // An empty runtime id counts as none, and the built-in default applies.
    if (m_runtimeAirportId && !m_runtimeAirportId->isEmpty())
        return *m_runtimeAirportId;
    return QString::fromLatin1(kDefaultAirportId);
}

bool AirportService::isOfThisAirport(const AirportConfig &config) const
{
    // A configuration without an id is refused on its own account, whatever the id in force is.
    return !config.airportId.isEmpty() && config.airportId == airportId();
}

void AirportService::setAirportConfig(AirportConfig config)
{
    // Stored before the signal, so a listener that calls config() sees the new value.
    m_config = std::move(config);
    Q_EMIT configChanged(*m_config);
}

QCoro::Task<AirportInitResult> AirportService::initializeAirport()
{
    QPointer<AirportService> self(this);
    // Must run before the cached copy is compared, because airportId() would otherwise answer the
    // default and a good copy for a runtime airport would look like a mismatch.
    restoreRuntimeAirport();
    const std::optional<AirportConfig> cached = loadCachedConfig();
    if (cached && cached->airportId == airportId()) {
        setAirportConfig(*cached);
        initApiDomains(*cached);
        // A stale copy is still used at once; the refresh replaces it later, so start-up does not
        // wait for the network.
        refreshIfStale();
        co_return newAirportInitResult();
    }
    if (cached) {
        util::logLine(kAirportServiceTag, QStringLiteral("Airport ID mismatch: cached=%1, current=%2. Clearing cache.")
                                .arg(cached->airportId, airportId()));
        // Has to come before the fetch, which stores the new configuration when it succeeds;
        // clearing afterwards would delete that fresh copy.
        clearAirportCache();
    }

    try {
        std::optional<AirportConfig> fetched = co_await net::awaitWithin(fetchConfig(), kBootstrapLimit);
        // The service may have been destroyed during the wait, so no member may be touched once
        // self is null.
        if (!self)
            co_return newAirportInitResult();
        // An empty result means the limit passed. It is raised as an exception so that a time-out
        // ends in the same log line as other failures.
        if (!fetched) {
            throw AirportConfigError(QStringLiteral("Bootstrap request timed out after %1 s")
                                         .arg(std::chrono::duration_cast<std::chrono::seconds>(kBootstrapLimit).count()));
        }
        setAirportConfig(*fetched);
        initApiDomains(*fetched);
    } catch (const std::exception &error) {
        // The failure goes no further: the caller gets a result either way and m_config stays as
        // it was.
        util::logLine(kAirportServiceTag, QStringLiteral("fetchConfig error: ") + errorText(error));
    }
    co_return newAirportInitResult();
}

void AirportService::restoreRuntimeAirport()
{
    // An id already held in memory wins over the stored one. If the read below fails or finds
    // nothing, the member stays unset, so the next call tries again.
    if (m_runtimeAirportId)
        return;
    try {
        const std::optional<QString> stored = security::readSecure(security::secure_keys::kRuntimeAirportId);
        if (stored && !stored->isEmpty())
            m_runtimeAirportId = *stored;
    } catch (const std::exception &error) {
        util::logLine(kAirportServiceTag, QStringLiteral("Restore runtime airport failed: ") + errorText(error));
    }
}

std::shared_ptr<const AirportBranding> AirportService::cachedBranding()
{
    // Two levels of emptiness: an unset optional means not looked up yet, a null pointer inside it
    // means looked up and nothing usable found. The storage is therefore read once even when there
    // is no branding.
    if (!m_cachedBranding) {
        restoreRuntimeAirport();
        const std::optional<AirportConfig> cached = loadCachedConfig();
        m_cachedBranding = cached && cached->airportId == airportId() ? cached->branding : nullptr;
    }
    return *m_cachedBranding;
}

std::optional<AirportConfig> AirportService::loadCachedConfig()
{
    try {
        PanelDataCache &cache = PanelDataCache::instance();
        // The panel cache is asked first. A copy there without a plausible panel URL counts as no
        // copy at all, and secure storage is not tried in its place.
        if (const std::optional<util::Json> map = cache.cachedAirportConfig()) {
            AirportConfig config = airportConfigFromJson(*map);
            if (!looksLikePanelUrl(config.inviteDomain))
                return std::nullopt;
            return config;
        }
        const std::optional<util::Json> stored = security::readSecureJson(security::secure_keys::kAirportConfig);
        if (!stored)
            return std::nullopt;
        AirportConfig config = airportConfigFromJson(*stored);
        if (!looksLikePanelUrl(config.inviteDomain))
            return std::nullopt;
        // Refills the panel cache with the stored JSON, only after it has been parsed and its URL
        // checked, so a rejected copy is not spread.
        cache.cacheAirportConfig(*stored);
        return config;
    } catch (const std::exception &error) {
        // A copy that cannot be read, say with a text for "max_devices", counts as absent, so
        // initializeAirport fetches a new one.
        util::logLine(kAirportServiceTag, QStringLiteral("Load cached config failed: ") + errorText(error));
        return std::nullopt;
    }
}

QCoro::Task<AirportConfig> AirportService::fetchConfig()
{
    // Needed after the request below, when the service may be gone while this coroutine still
    // runs.
    QPointer<AirportService> self(this);
    const QString deviceId = security::readSecure(security::secure_keys::kDeviceId).value_or(QString());
    const net::HttpHeaders headers{
        {QStringLiteral("X-Airport-ID"), airportId()},
        {QStringLiteral("X-Device-ID"), deviceId},
        {QStringLiteral("X-Client-Version"), kClientVersion},
    };
    const QString url = MiddlewareEndpoints::instance().defaultApiBaseUrl() + QLatin1String(kBootstrapPath);
    const net::HttpResult result = co_await net::httpGet(url, headers);
    // The raw HTTP path returns replies of any status, so a returned result does not yet mean
    // success.
    if (result.status != 200)
        throw AirportConfigError(QStringLiteral("HTTP %1").arg(result.status));

    const util::Json reply = parseBootstrapReply(result.body);
    // The contains test is required: operator[] on a const Json must not be used with a missing
    // key. A missing code becomes null here.
    const util::Json code = reply.contains("code") ? reply["code"] : util::Json();
    if (isCode(code, kCodeInvalidAirport))
        throw InvalidAirportException();
    if (isCode(code, kCodeAirportSuspended))
        throw AirportSuspendedException();
    if (!isCode(code, kCodeOk)) {
        const auto message = reply.find("message");
        // The service's message may be something other than a text, so it is turned into one; a
        // missing or null message gives "Unknown error".
        throw AirportConfigError(message == reply.end() || message->is_null() ? QStringLiteral("Unknown error")
                                                                              : JsonRecordReader::textForm(*message));
    }

    const auto data = reply.find("data");
    if (data == reply.end() || !data->is_object())
        throw AirportConfigError(QStringLiteral("Invalid config data format"));
    util::logLine(kAirportServiceTag, QStringLiteral("config data: ") + util::dumpJson(*data));
    AirportConfig config = airportConfigFromJson(*data);
    // The id is compared again inside this call, because the airport in force may have changed
    // since the request headers were built. With the service gone nothing is cached, but the
    // caller still gets the configuration.
    if (self)
        cacheIfOfThisAirport(config, *data);
    co_return config;
}

void AirportService::cacheIfOfThisAirport(const AirportConfig &config, const util::Json &map)
{
    // Another airport's configuration in the cache would look like a change of airport at the next
    // start, and the session entries would be deleted.
    if (!isOfThisAirport(config)) {
        util::logLine(kAirportServiceTag, QStringLiteral("Configuration of airport \"%1\" not cached: the airport in force is %2")
                                .arg(config.airportId, airportId()));
        return;
    }
    // The two copies differ in form: secure storage gets the normalised JSON, the panel cache the
    // map as received. A failed write to secure storage is logged inside the call, so the panel
    // cache is still filled.
    saveConfigToCache(config);
    PanelDataCache::instance().cacheAirportConfig(map);
}

void AirportService::saveConfigToCache(const AirportConfig &config)
{
    try {
        security::writeSecureJson(security::secure_keys::kAirportConfig, airportConfigToJson(config));
        // Stored in whole seconds, rounded down: 1500 ms becomes "1". Written after the
        // configuration, so if that write throws, the old timestamp stays.
        security::writeSecure(security::secure_keys::kAirportConfigTimestamp, QString::number(platform::Clock::instance().nowMs() / 1000));
    } catch (const std::exception &error) {
        util::logLine(kAirportServiceTag, QStringLiteral("Save config to cache failed: ") + errorText(error));
    }
}

void AirportService::clearAirportCache()
{
    // The first failure skips the remaining deletions in this block, but being caught here it
    // cannot stop the session key and the tokens from being dropped below.
    try {
        security::deleteSecure(security::secure_keys::kAirportConfig);
        security::deleteSecure(security::secure_keys::kAirportConfigTimestamp);
        PanelDataCache::instance().clearCachedAirportConfig();
        // The device id and the runtime airport id are not in this list and so outlive the change
        // of airport.
        for (const QLatin1String key : kAirportBoundKeys)
            security::deleteSecure(key);
        util::logLine(kAirportServiceTag, QStringLiteral("All cache cleared for airport change"));
    } catch (const std::exception &error) {
        util::logLine(kAirportServiceTag, QStringLiteral("Clear cache failed: ") + errorText(error));
    }
    // The previous airport's token must not go out under the new one, so the
    // copy held in memory goes too (with the legacy plain copies).
    SessionKeyExchange::instance().forgetSessionKey();
    try {
        security::ApiConfig().clearAuthTokens();
    } catch (const std::exception &error) {
        util::logLine(kAirportServiceTag, QStringLiteral("Clear cache failed: ") + errorText(error));
    }
}

void AirportService::refreshIfStale()
{
    if (!PanelDataCache::instance().isAirportConfigStale())
        return;
    // Dropping the task does not stop it: a QCoro coroutine starts at once and runs on by itself.
    // refreshConfig logs its own failures, so nobody has to await it.
    [[maybe_unused]] auto detached = refreshConfig();
}

QCoro::Task<> AirportService::refreshConfig()
{
    QPointer<AirportService> self(this);
    try {
        AirportConfig config = co_await fetchConfig();
        if (!self)
            co_return;
        // Copied first, because the configuration is moved away on the next line.
        const QStringList apiDomains = config.apiDomains;
        setAirportConfig(std::move(config));
        // An empty list leaves the domains already in use alone.
        if (!apiDomains.isEmpty())
            apiDomainManager().updateDomains(apiDomains);
    } catch (const std::exception &error) {
        util::logLine(kAirportServiceTag, QStringLiteral("Refresh failed: ") + errorText(error));
    }
}

QCoro::Task<> AirportService::refreshConfigQuietly()
{
    try {
        // Also swallows exceptions not derived from std::exception, which refreshConfig itself
        // lets through.
        co_await refreshConfig();
    } catch (...) {
    }
}

QCoro::Task<> AirportService::reloadConfig()
{
    util::logLine(kAirportServiceTag, QStringLiteral("Reloading config"));
    // No signal is sent for this. Until a configuration is set again config() is empty, so the DNS
    // list is empty and currentAppName() falls back; if loading fails it stays that way.
    m_config.reset();
    co_await initializeAirport();
}

QCoro::Task<> AirportService::applyServiceConfig(util::Json map)
{
    // Throws when the map cannot be read, before anything has changed; applyRegistrationConfig
    // catches that and logs it.
    AirportConfig config = airportConfigFromJson(map);
    // Checked here as well as in cacheIfOfThisAirport, because that call only guards the stored
    // copies, not the configuration in force.
    if (!isOfThisAirport(config)) {
        util::logLine(kAirportServiceTag, QStringLiteral("Service configuration of airport \"%1\" ignored: the airport in force is %2")
                                .arg(config.airportId, airportId()));
        co_return;
    }
    cacheIfOfThisAirport(config, map);
    setAirportConfig(config);
    initApiDomains(config);
}

void AirportService::initApiDomains(const AirportConfig &config)
{
    if (config.apiDomains.isEmpty())
        return;
    util::logLine(kAirportServiceTag, QStringLiteral("Initializing ApiDomainManager with %1 domains").arg(config.apiDomains.size()));
    // Left to run on its own, so callers do not wait for the domains to be set up.
    [[maybe_unused]] auto detached = apiDomainManager().initDomains(config.apiDomains);
}

QString currentAppName()
{
    const auto &config = airportService().config();
    // The fallback below covers a missing configuration, missing branding and an empty name. A
    // configuration that merely lacks "app_name" gives "App", the branding default.
    if (config && config->branding && !config->branding->appName.isEmpty())
        return config->branding->appName;
    return QStringLiteral("Solvane");
}

QString AirportService::panelTypeName() const
{
    // The same text AirportConfig uses when "panel_type" is missing, so both cases give one
    // answer.
    return m_config ? m_config->panelType : QStringLiteral("sspanel");
}

PanelType AirportService::currentPanelType() const
{
    // Until ready() holds the type is fixed and the configured name is not looked at.
    if (!ready())
        return PanelType::ssPanelMetron;
    return panelTypeFromName(panelTypeName());
}

} // namespace solvane::panel
