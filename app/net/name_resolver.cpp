/*
 * Answers a host name from the first source that has something: the text itself when it is already
 * an address, the cache, the given DNS servers, then the platform's lookup. resolveHost settles
 * the first two without waiting and runs the rest under a time limit. Cache and server source sit
 * in one shared state object, so a lookup that overruns its limit can still store its answer. The
 * resolver in use and the default server source are process-wide, kept in function-local statics.
 */
#include "net/name_resolver.h"

#include "net/dns_system_lookup.h"
#include "net/http_time_limit.h"
#include "platform/clock.h"
#include "util/logger.h"

#include <QHostAddress>

#include <algorithm>

namespace solvane::net {
namespace {

NameResolver *&installedResolver()
{
    static NameResolver *resolver = nullptr;
    return resolver;
}

NameResolver::DnsServerProvider &configuredDnsServerSource()
{
    static NameResolver::DnsServerProvider source;
    return source;
}

} // namespace

// Reads the source at each call, so a resolver built with the default argument picks up a provider
// that is installed later.
QStringList NameResolver::configuredDnsServers()
{
    const DnsServerProvider &source = configuredDnsServerSource();
    return source ? source() : QStringList{};
}

void NameResolver::setConfiguredDnsServers(DnsServerProvider provider)
{
    configuredDnsServerSource() = std::move(provider);
}

NameResolver::NameResolver(DnsServerProvider dnsServers, quint16 dnsPort)
    : m_state(std::make_shared<State>(State{std::move(dnsServers), dnsPort, {}}))
{
}

// An installed resolver wins; setInstance(nullptr) falls back to the same process-wide object as
// before, with its cache intact.
NameResolver &NameResolver::instance()
{
    static NameResolver *processWide = new NameResolver; // lives for the whole run
    return installedResolver() ? *installedResolver() : *processWide;
}

void NameResolver::setInstance(NameResolver *resolver) { installedResolver() = resolver; }

QCoro::Task<QStringList> NameResolver::resolveHost(QString host)
{
    if (host.isEmpty())
        co_return QStringList{};
    if (isIpLiteral(host))
        co_return QStringList{host};
    // An empty cached list counts as a miss, since cacheResolved can store one.
    if (std::optional<QStringList> cached = cachedAddresses(host); cached && !cached->isEmpty())
        co_return *cached;

    // No value means the limit passed; an empty list means the lookup ended without an address.
    std::optional<QStringList> resolved = co_await awaitWithin(resolveUncached(host, m_state), kResolveLimit);
    if (!resolved) {
        util::logLine(QStringLiteral("NameResolver"), QStringLiteral("Resolve timeout for ") + host);
        co_return QStringList{};
    }
    co_return *resolved;
}

QCoro::Task<QStringList> NameResolver::resolveUriHost(QUrl uri)
{
    // The encoded form gives an international name in its ASCII (punycode) spelling, which is what
    // DNS servers expect.
    const QString host = uri.host(QUrl::FullyEncoded);
    if (host.isEmpty())
        co_return QStringList{};
    co_return co_await resolveHost(host);
}

bool NameResolver::isIpLiteral(const QString &host)
{
    // Four dotted groups of one to three digits, valid address or not: such a
    // host is never looked up.
    const QList<QStringView> groups = QStringView(host).split(u'.');
    // ASCII digits only: QChar::isDigit would also accept digits of other scripts.
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    const auto isShortNumber = [&](QStringView group) {
        return !group.isEmpty() && group.size() <= 3 && std::all_of(group.begin(), group.end(), isDigit);
    };
    const bool fourGroups = groups.size() == 4 && std::all_of(groups.begin(), groups.end(), isShortNumber);
    return fourGroups || !QHostAddress(host).isNull();
}

std::optional<QStringList> NameResolver::cachedAddresses(const QString &host)
{
    auto entry = m_state->entries.find(host);
    if (entry == m_state->entries.end())
        return std::nullopt;
    // An answer stored at 1,000,000 ms expires at 1,120,000: it is still served at that very
    // millisecond and dropped from 1,120,001 on.
    if (platform::Clock::instance().nowMs() > entry->expiresAtMs) {
        m_state->entries.erase(entry);
        return std::nullopt;
    }
    return entry->addresses;
}

void NameResolver::cacheResolved(const QString &host, const QStringList &addresses)
{
    store(*m_state, host, addresses);
}

void NameResolver::store(State &state, const QString &host, const QStringList &addresses)
{
    state.entries.insert(host, ResolvedEntry{addresses, platform::Clock::instance().nowMs() + kCacheLifetime.count()});
}

// Static, with its arguments held by value, so that it needs no resolver object while suspended.
// The first non-empty answer ends the search; empty ones are not stored, so a name that failed is
// asked again next time.
QCoro::Task<QStringList> NameResolver::resolveUncached(QString host, std::shared_ptr<State> state)
{
    const QStringList servers = state->dnsServers ? state->dnsServers() : QStringList{};
    for (const QString &server : servers) {
        const QStringList answer = co_await queryDnsServer(host, server, state->dnsPort);
        if (!answer.isEmpty()) {
            store(*state, host, answer);
            co_return answer;
        }
    }
    const QStringList answer = co_await systemLookup(host);
    if (!answer.isEmpty())
        store(*state, host, answer);
    co_return answer;
}

} // namespace solvane::net
