/*
 * Replaces the process-wide middleware manager and HTTP client with ones configured from
 * environment variables; without SOLVANE_SERVICE_OVERRIDES the function body is empty.
 */
#include "shell/test_service_overrides.h"

#include "net/resilient_http_client.h"
#include "panel/middleware_manager.h"

#include <QtGlobal>

namespace solvane::shell {

void applyTestServiceOverrides()
{
#ifdef SOLVANE_SERVICE_OVERRIDES
    // An unset variable and an empty one count the same and leave the manager alone. The fallback
    // origins are read only when a base URL is given.
    const QString apiBaseUrl = qEnvironmentVariable("SOLVANE_TEST_API_BASE_URL");
    if (!apiBaseUrl.isEmpty()) {
        panel::MiddlewareEntryPoints entryPoints;
        entryPoints.defaultApiBaseUrl = apiBaseUrl;
        entryPoints.fallbackOrigins = qEnvironmentVariable("SOLVANE_TEST_FALLBACK_ORIGINS");
        // Kept for the whole run.
        panel::MiddlewareManager::setInstance(new panel::MiddlewareManager(entryPoints));
    }
    const QString caFile = qEnvironmentVariable("SOLVANE_TEST_CA_FILE");
    // Independent of the base URL: either override works without the other.
    if (!caFile.isEmpty()) {
        net::HttpTransportSettings settings;
        settings.testCaFile = caFile;
        net::ResilientHttpClient::setInstance(new net::ResilientHttpClient(settings));
    }
#endif
}

} // namespace solvane::shell
