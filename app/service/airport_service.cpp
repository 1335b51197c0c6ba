/*
 * Keeps the latest configuration, announces each one that is set, and resolves the airport id
 * apart from it.
 */
#include "service/airport_service.h"

namespace solvane::service {

AirportService &AirportService::instance()
{
    static AirportService *service = new AirportService; // lives for the whole run
    return *service;
}

QString AirportService::airportId() const
{
    if (m_runtimeAirportId && !m_runtimeAirportId->isEmpty())
        return *m_runtimeAirportId;
    return QString::fromLatin1(kDefaultAirportId);
}

void AirportService::setConfig(AirportConfig config)
{
    m_config = std::move(config);
    // Stored first, so a directly connected listener that calls config() sees the new value.
    Q_EMIT configChanged(*m_config);
}

} // namespace solvane::service
