#pragma once

#include <QString>
#include <QStringList>

namespace solvane::engine {

// The provider's routing lists for one airport. Each list holds trimmed,
// non-empty, distinct entries in the order of their first occurrence; whether an
// entry is a domain or an address is decided when the configuration is compiled.
struct RoutingRuleSet {
    QString version;
    QString airportId;
    qint64 fetchedAtMs = 0; // wall clock
    QStringList directDomains;
    QStringList directIps;
    QStringList blockDomains;
    QStringList proxyDomains;

    bool operator==(const RoutingRuleSet &other) const = default;
};

} // namespace solvane::engine
