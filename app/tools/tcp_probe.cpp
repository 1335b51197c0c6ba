/*
 * Times a single TCP connect by racing three outcomes: connected, socket error and deadline. Each
 * handler sets its flag and emits the same settled signal, on which the coroutine waits once; the
 * flags then decide the result. The time includes resolving the host name.
 */
#include "tools/tcp_probe.h"

#include "net/http_time_limit.h"
#include "platform/clock.h"

#include <QTcpSocket>

#include <qcoro/qcorosignal.h>

namespace solvane::tools {

QCoro::Task<TcpProbeResult> probeTcpConnect(QString host, int port, std::chrono::milliseconds limit)
{
    platform::Clock &clock = platform::Clock::instance();
    const qint64 startedAt = clock.monotonicMs();

    QTcpSocket socket;
    // Context object of the three connections. It is declared after the socket and so destroyed
    // before it, which keeps late socket signals away from the captured flags.
    net::WaitSettledSignal settled;
    bool connected = false;
    bool failed = false;
    bool timedOut = false;
    QObject::connect(&socket, &QTcpSocket::connected, &settled, [&] {
        connected = true;
        Q_EMIT settled.settled();
    });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &settled, [&] {
        failed = true;
        Q_EMIT settled.settled();
    });
    const std::unique_ptr<platform::Timer> deadline = clock.createTimer();
    QObject::connect(deadline.get(), &platform::Timer::timeout, &settled, [&] {
        timedOut = true;
        Q_EMIT settled.settled();
    });
    deadline->start(limit, false);
    socket.connectToHost(host, quint16(port));
    // A signal emitted during connectToHost() would be missed by a wait begun afterwards, so the
    // flags are checked first.
    if (!connected && !failed)
        co_await qCoro(&settled, &net::WaitSettledSignal::settled);
    deadline->stop();

    TcpProbeResult result;
    result.milliseconds = clock.monotonicMs() - startedAt;
    result.ok = connected;
    result.message = connected ? QStringLiteral("ok")
        : timedOut             ? QStringLiteral("Connection timed out after %1 ms").arg(limit.count())
                               : socket.errorString();
    // Resets the socket, so the error text has to be read before this.
    socket.abort();
    co_return result;
}

} // namespace solvane::tools
