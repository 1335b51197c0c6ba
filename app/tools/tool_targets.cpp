/*
 * Supplies the product's hosts, commands and speed profiles, and derives the list of download
 * sources for a mode. Limits not set here keep the defaults of the struct.
 */
#include "tools/tool_targets.h"

#include <QUrlQuery>

namespace solvane::tools {

QList<QUrl> ToolTargets::speedSources(SpeedTestMode mode) const
{
    // A copy, so the stored URL keeps its own query. setQuery() replaces the whole query; quick
    // mode gives "bytes=8000000".
    QUrl measurement = speedMeasurementUrl;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("bytes"), QString::number(profile(mode).requestedBytes));
    measurement.setQuery(query);
    // The fixed files come after the sized measurement and serve as fallbacks.
    return QList<QUrl>{measurement} + speedFileUrls;
}

ToolTargets ToolTargets::product()
{
    ToolTargets targets;
    targets.diagnosisDomain = QStringLiteral("example.com");
    targets.publicIpEchoUrl = QUrl(QStringLiteral("https://api.ipify.org/"));
    targets.speedMeasurementUrl = QUrl(QStringLiteral("https://speed.cloudflare.com/__down"));
    targets.speedFileUrls = {QUrl(QStringLiteral("https://cachefly.cachefly.net/100mb.test")),
                             QUrl(QStringLiteral("https://proof.ovh.net/files/100Mb.dat"))};
#ifdef Q_OS_MACOS
    targets.flushCommands = macFlushCommands();
#else
    targets.flushCommands = linuxFlushCommands();
#endif
    targets.speedProfiles = productSpeedProfiles();
    return targets;
}

std::array<SpeedTestProfile, 3> ToolTargets::productSpeedProfiles()
{
    using std::chrono::milliseconds;
    // Entries follow the order of SpeedTestMode, as profile() uses the mode as index: quick,
    // standard, accurate. Each holds the byte count, the read limit and the header limit.
    return {SpeedTestProfile{8'000'000, milliseconds(5'000), milliseconds(10'000)},
            SpeedTestProfile{18'000'000, milliseconds(10'000), milliseconds(16'000)},
            SpeedTestProfile{40'000'000, milliseconds(20'000), milliseconds(30'000)}};
}

QList<ToolCommand> ToolTargets::linuxFlushCommands()
{
    return {{QStringLiteral("resolvectl"), {QStringLiteral("flush-caches")}}};
}

QList<ToolCommand> ToolTargets::macFlushCommands()
{
    return {{QStringLiteral("dscacheutil"), {QStringLiteral("-flushcache")}},
            {QStringLiteral("killall"), {QStringLiteral("-HUP"), QStringLiteral("mDNSResponder")}}};
}

} // namespace solvane::tools
