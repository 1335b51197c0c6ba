#pragma once

#include <QString>

#include <chrono>

namespace solvane::net {

// Limits of the HTTP transport. The process-wide client uses the defaults;
// tests build clients with shorter limits.
struct HttpTransportSettings {
    std::chrono::milliseconds requestTimeout{30'000}; // whole request on the client path
    std::chrono::milliseconds connectTimeout{15'000}; // TCP connect, both paths
    std::chrono::milliseconds keepAlive{30'000};      // idle connections kept by the client path
    std::chrono::milliseconds tlsHandshakeTimeout{15'000}; // raw path
    // The whole raw exchange: connect, handshake, request and reply. Without it
    // a server that never closes would hold the request for ever.
    std::chrono::milliseconds rawExchangeDeadline{30'000};
#ifdef SOLVANE_SERVICE_OVERRIDES
    // Test and demo builds only: trust this CA file instead of the system's roots.
    QString testCaFile;
#endif
};

// The CA file to trust in place of the system's roots; always empty in
// builds without the service overrides.
inline QString trustedCaFileOverride([[maybe_unused]] const HttpTransportSettings &settings)
{
#ifdef SOLVANE_SERVICE_OVERRIDES
    return settings.testCaFile;
#else
    return {};
#endif
}

// Replies larger than this are refused unless the caller sets its own cap.
inline constexpr qint64 kDefaultMaxBodyBytes = 32LL * 1024 * 1024;

} // namespace solvane::net
