/*
 * Turns socket errors, time-outs and oversized replies into RawFailure values, and waits on a
 * descriptor against an absolute deadline. Both the plain and the TLS path wait through
 * waitUntilReady, which builds on pollUntil, so time limits behave alike in each.
 */
#include "net/raw_http_io.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace solvane::net {

RawFailure socketFailure(int error, const QString &what)
{
    const QString reason = QString::fromLocal8Bit(std::strerror(error));
    switch (error) {
    case ECONNRESET:
    case EPIPE:
        return {HttpErrorKind::ConnectionReset, what + QStringLiteral(": connection reset by peer"), error, true};
    case ETIMEDOUT:
        return {HttpErrorKind::Timeout, what + QStringLiteral(": timed out"), error, true};
    case ECONNREFUSED:
        return {HttpErrorKind::ConnectFailed, what + QStringLiteral(": connection refused"), error, true};
    default:
        return {HttpErrorKind::ConnectFailed, what + QStringLiteral(": ") + reason, error, true};
    }
}

RawFailure timeoutFailure(const QString &what)
{
    return {HttpErrorKind::Timeout, what + QStringLiteral(": timed out"), ETIMEDOUT, true};
}

// Not a socket-level failure and without a system error number, so it surfaces as HttpError rather
// than TransportException.
RawFailure replyTooLargeFailure(qint64 maxBytes)
{
    return {HttpErrorKind::BodyTooLarge, QStringLiteral("response exceeds the limit of %1 bytes").arg(maxBytes),
            std::nullopt, false};
}

std::optional<RawFailure> waitUntilReady(int fd, short events, RawDeadline deadline, const QString &what)
{
    const int ready = pollUntil(fd, events, deadline);
    if (ready == 0)
        return timeoutFailure(what);
    // errno still comes from poll here; a call placed between the two could overwrite it.
    if (ready < 0)
        return socketFailure(errno, what);
    return std::nullopt;
}

int pollUntil(int fd, short events, RawDeadline deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The cast drops fractions, so less than one millisecond left already counts as timed out.
        if (left.count() <= 0)
            return 0;
        pollfd entry{fd, events, 0};
        // Slices of at most 60 s keep the value within poll's int argument: 150 s left become
        // waits of 60, 60 and 30 s, with the deadline read again before each.
        const int ready = ::poll(&entry, 1, int(std::min<qint64>(left.count(), 60'000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            continue; // recheck the deadline
        return ready < 0 ? -1 : 1;
    }
}

} // namespace solvane::net
