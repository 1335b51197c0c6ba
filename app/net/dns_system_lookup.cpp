/*
 * Runs the blocking getaddrinfo on the network worker pool and awaits it with a time limit, so the
 * calling thread's event loop stays free. lookupBlocking does the work on the worker and returns
 * plain address texts; systemLookup turns a missing result into an empty list.
 */
#include "net/dns_system_lookup.h"

#include "net/http_time_limit.h"
#include "net/http_worker_pool.h"

#include <QtConcurrent/QtConcurrentRun>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

namespace solvane::net {
namespace {

QStringList lookupBlocking(const QByteArray &host)
{
    blockSigpipeInThisThread();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the platform may list each address once per type, such as stream and
    // datagram.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.constData(), nullptr, &hints, &found) != 0)
        return {};

    QStringList v4;
    QStringList others;
    for (const addrinfo *entry = found; entry; entry = entry->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void *address = nullptr;
        if (entry->ai_family == AF_INET)
            address = &reinterpret_cast<const sockaddr_in *>(entry->ai_addr)->sin_addr;
        else if (entry->ai_family == AF_INET6)
            address = &reinterpret_cast<const sockaddr_in6 *>(entry->ai_addr)->sin6_addr;
        // An entry of another family leaves address null and is passed over, as is one that cannot
        // be turned into text.
        if (!address || !::inet_ntop(entry->ai_family, address, text, sizeof text))
            continue;
        QStringList &group = entry->ai_family == AF_INET ? v4 : others;
        const QString addressText = QString::fromLatin1(text);
        if (!group.contains(addressText))
            group.append(addressText);
    }
    ::freeaddrinfo(found);
    return v4 + others;
}

} // namespace

QCoro::Task<QStringList> systemLookup(QString host)
{
    if (host.isEmpty())
        co_return QStringList{};
    QFuture<QStringList> lookup = QtConcurrent::run(&networkWorkers(), lookupBlocking, host.toUtf8());
    std::optional<QStringList> addresses = co_await awaitWithin(std::move(lookup), kSystemLookupTimeout);
    co_return addresses.value_or(QStringList{});
}

} // namespace solvane::net
