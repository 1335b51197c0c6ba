#pragma once

#include "net/dns_udp_query.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace solvane::net {

// Turns host names into address texts for the HTTP transport: first the
// airport's own DNS servers over UDP, in list order, then the platform's
// lookup. Answers are kept for kCacheLifetime whatever their DNS time to live.
class NameResolver {
public:
    using DnsServerProvider = std::function<QStringList()>;

    static constexpr std::chrono::milliseconds kCacheLifetime{120'000};
    static constexpr std::chrono::milliseconds kResolveLimit{10'000};

    explicit NameResolver(DnsServerProvider dnsServers = configuredDnsServers, quint16 dnsPort = kDnsPort);

    // The DNS servers a resolver asks first unless given its own: the service
    // configuration's list once the service access layer installs its source,
    // none before.
    static QStringList configuredDnsServers();
    static void setConfiguredDnsServers(DnsServerProvider provider);

    static NameResolver &instance();
    // Installs a resolver (not owned); nullptr restores the process-wide one.
    static void setInstance(NameResolver *resolver);

    // The addresses of host, possibly none. An IP literal is its own answer.
    // A resolution that passes kResolveLimit gives none but runs on, and what
    // it finds later still enters the cache. Never throws.
    QCoro::Task<QStringList> resolveHost(QString host);
    QCoro::Task<QStringList> resolveUriHost(QUrl uri);

    static bool isIpLiteral(const QString &host);
    // The cached addresses of host; an expired entry is dropped and gives none.
    std::optional<QStringList> cachedAddresses(const QString &host);
    void cacheResolved(const QString &host, const QStringList &addresses);

private:
    struct ResolvedEntry {
        QStringList addresses;
        qint64 expiresAtMs = 0;
    };
    // Shared with resolutions that outlive their caller's time limit.
    struct State {
        DnsServerProvider dnsServers;
        quint16 dnsPort;
        QHash<QString, ResolvedEntry> entries;
    };

    static QCoro::Task<QStringList> resolveUncached(QString host, std::shared_ptr<State> state);
    static void store(State &state, const QString &host, const QStringList &addresses);

    std::shared_ptr<State> m_state;
};

} // namespace solvane::net
