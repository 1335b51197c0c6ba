#pragma once

#include "service/airport_branding.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace solvane::service {

// The provider's configuration. Only what start-up reads so far; the airport
// configuration service fills in the rest.
struct AirportConfig {
    QString airportId;
    QString airportName;
    QString panelType = QStringLiteral("sspanel");
    QStringList dnsList;
    // Shared so that "the same branding object" can be told from an equal copy.
    std::shared_ptr<const AirportBranding> branding = std::make_shared<AirportBranding>();
};

// Holder of the current airport configuration with its change stream.
class AirportService : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kDefaultAirportId = "AIRPORT_E07C3D19A6F4";

    static AirportService &instance();

    bool ready() const { return m_config.has_value(); }
    const std::optional<AirportConfig> &config() const { return m_config; }
    // The id in force: the runtime id when present and not empty, else the default.
    QString airportId() const;
    std::optional<QString> runtimeAirportId() const { return m_runtimeAirportId; }

    void setConfig(AirportConfig config);

Q_SIGNALS:
    // Every configuration that is set, delivered to the listeners present then.
    void configChanged(const solvane::service::AirportConfig &config);

private:
    std::optional<AirportConfig> m_config;
    std::optional<QString> m_runtimeAirportId;
};

inline AirportService &airportService() { return AirportService::instance(); }

} // namespace solvane::service
