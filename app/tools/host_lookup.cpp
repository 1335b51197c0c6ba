/*
 * Resolves host names through QHostInfo and turns its callback into an awaitable task.
 * SystemHostLookup reports a resolver error as HostLookupError, and lookupWithin throws the same
 * type when the limit passes, so a caller handles both in one place.
 */
#include "tools/host_lookup.h"

#include "net/http_time_limit.h"

#include <QHostInfo>

#include <optional>

#include <qcoro/qcorosignal.h>

namespace solvane::tools {

std::shared_ptr<HostLookup> HostLookup::system() { return std::make_shared<SystemHostLookup>(); }

QCoro::Task<QStringList> SystemHostLookup::lookup(QString host)
{
    // The answer's receiver lives in this frame, which waits until it came.
    net::WaitSettledSignal arrived;
    std::optional<QHostInfo> answer;
    QHostInfo::lookupHost(host, &arrived, [&](const QHostInfo &info) {
        answer = info;
        Q_EMIT arrived.settled();
    });
    // If the callback has already run, its signal is gone and waiting for it would never end, so
    // the wait happens only while the answer is missing.
    if (!answer)
        co_await qCoro(&arrived, &net::WaitSettledSignal::settled);
    const QHostInfo &info = *answer;
    if (info.error() != QHostInfo::NoError)
        throw HostLookupError(info.errorString().toStdString());
    QStringList addresses;
    for (const QHostAddress &address : info.addresses())
        addresses << address.toString();
    co_return addresses;
}

namespace {

// Keeps the resolver alive for as long as its lookup runs, also past a limit.
QCoro::Task<QStringList> lookupHolding(std::shared_ptr<HostLookup> lookup, QString host)
{
    co_return co_await lookup->lookup(host);
}

} // namespace

QCoro::Task<QStringList> lookupWithin(std::shared_ptr<HostLookup> lookup, QString host,
                                      std::chrono::milliseconds limit)
{
    std::optional<QStringList> addresses = co_await net::awaitWithin(lookupHolding(std::move(lookup), host), limit);
    // No value means that the limit passed; a lookup that found no addresses gives an empty list
    // instead and is returned as such.
    if (!addresses)
        throw HostLookupError(QStringLiteral("Lookup of %1 timed out after %2 ms").arg(host).arg(limit.count()).toStdString());
    co_return std::move(*addresses);
}

} // namespace solvane::tools
