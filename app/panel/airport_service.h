#pragma once

#include "panel/airport_config.h"
#include "panel/panel_type.h"
#include "util/json.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace solvane::panel {

// What initializeAirport gives in every case.
struct AirportInitResult {};
inline AirportInitResult newAirportInitResult() { return {}; }

// The holder of the current airport configuration: it loads the cached copy
// of the airport in force or sends the bootstrap request, keeps the stored copy
// (secure storage and PanelDataCache), refreshes it in the background, and
// announces every configuration that is set with configChanged (the change
// stream). One instance for the whole run.
//
// Only a configuration of the airport in force is ever cached: a copy of
// another airport would clear the session at the next start.
class AirportService : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kDefaultAirportId = "AIRPORT_E07C3D19A6F4";
    static constexpr const char *kBootstrapPath = "/api/v2/bootstrap";
    static constexpr std::chrono::milliseconds kBootstrapLimit{15'000};
    static constexpr QLatin1String kClientVersion{SOLVANE_VERSION};

    // Takes the configurations that key registrations carry.
    explicit AirportService(QObject *parent = nullptr);

    static AirportService &instance();
    // Forgets the process-wide instance, as a new process would start (tests).
    static void resetInstance();

    bool ready() const { return m_config.has_value(); }
    const std::optional<AirportConfig> &config() const { return m_config; }
    // The id in force: the runtime id when present and not empty, else the default.
    QString airportId() const;
    std::optional<QString> runtimeAirportId() const { return m_runtimeAirportId; }

    // The cached copy of this airport, else the bootstrap request (15 s).
    // Never throws.
    QCoro::Task<AirportInitResult> initializeAirport();
    // The bootstrap request. Caches what it fetched (when it is this airport's)
    // but does not make it current. Throws InvalidAirportException (4001),
    // AirportSuspendedException (4002), AirportConfigError, RecordReadError or
    // the transport's error.
    QCoro::Task<AirportConfig> fetchConfig();
    // Makes config current and emits it.
    void setAirportConfig(AirportConfig config);
    void setConfig(AirportConfig config) { setAirportConfig(std::move(config)); }

    // Fetch, make current, hand the API domains on; failures are logged.
    QCoro::Task<> refreshConfig();
    QCoro::Task<> refreshConfigQuietly();
    // Forgets the current configuration and initialises again.
    QCoro::Task<> reloadConfig();
    // A configuration carried by a key registration.
    QCoro::Task<> applyServiceConfig(util::Json map);

    PanelType currentPanelType() const;
    QString panelTypeName() const;

    void saveConfigToCache(const AirportConfig &config);
    std::optional<AirportConfig> loadCachedConfig();
    // The branding of the cached copy of the airport in force, without making
    // that copy current: the brand the first frames paint while the
    // configuration is still being loaded. Read once; none without a copy.
    std::shared_ptr<const AirportBranding> cachedBranding();
    void clearAirportCache();
    void restoreRuntimeAirport();
    // Refreshes in the background when the in-memory copy is missing or older than 12 h.
    void refreshIfStale();
    // Hands the configuration's API domains to the API-domain manager.
    void initApiDomains(const AirportConfig &config);

Q_SIGNALS:
    // Every configuration that is set, delivered to the listeners present then.
    void configChanged(const solvane::panel::AirportConfig &config);

private:
    bool isOfThisAirport(const AirportConfig &config) const;
    void cacheIfOfThisAirport(const AirportConfig &config, const util::Json &map);

    std::optional<AirportConfig> m_config;
    std::optional<QString> m_runtimeAirportId;
    std::optional<std::shared_ptr<const AirportBranding>> m_cachedBranding;
};

inline AirportService &airportService() { return AirportService::instance(); }

// The branding's app name of the current airport configuration, else "Solvane".
QString currentAppName();

// The DNS servers named by the current airport configuration ("dns_list"), or
// none while there is no configuration. The name resolver asks these first.
QStringList airportDnsServers();

} // namespace solvane::panel
