#pragma once

#include <QNetworkAccessManager>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace solvane::net {

// Process-wide defaults for the platform's own HTTP client (Qt's network access
// manager), which the network tools use: 30 s to reach the server and the
// application's User-Agent, other settings as Qt has them (no limit on the
// transfer itself).
class AppHttpOverrides {
public:
    // From the request's start until it is sent; timed by the clock seam.
    static constexpr std::chrono::milliseconds kConnectionTimeout{30'000};

    virtual ~AppHttpOverrides() = default;

    // A new network access manager with the defaults, owned by parent.
    virtual QNetworkAccessManager *createHttpClient(QObject *parent) const;

    // Makes overrides the process-wide ones; from then on
    // createPlatformHttpClient uses them.
    static void install(std::unique_ptr<AppHttpOverrides> overrides);
    static const AppHttpOverrides *installed();
};

// Every platform HTTP client of the application is made here: by the installed
// overrides, or a plain network access manager before they are installed.
QNetworkAccessManager *createPlatformHttpClient(QObject *parent = nullptr);

// The start-up limit for creating the resilient client.
inline constexpr std::chrono::milliseconds kHttpClientInitLimit{2'000};

// Start-up step after the first frame: installs AppHttpOverrides, then creates
// the process-wide ResilientHttpClient within kHttpClientInitLimit. A failure
// is logged and the first request creates the client instead. Never throws.
QCoro::Task<> initHttpOverrides();

} // namespace solvane::net
