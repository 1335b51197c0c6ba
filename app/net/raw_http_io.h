#pragma once

#include "net/http_error.h"

#include <QString>

#include <chrono>
#include <optional>

namespace solvane::net {

using RawDeadline = std::chrono::steady_clock::time_point;

// A failure inside one raw exchange, reported from the worker to the request.
struct RawFailure {
    HttpErrorKind kind;
    QString text;
    std::optional<int> osError;
    bool socketLevel = false; // raised as TransportException
};

// The failure for a socket error number, its text holding the phrase of its kind.
RawFailure socketFailure(int error, const QString &what);
RawFailure timeoutFailure(const QString &what);
RawFailure replyTooLargeFailure(qint64 maxBytes);

// Waits until fd is ready for events or the deadline passes: 1 ready, 0 time
// out, -1 error (errno set).
int pollUntil(int fd, short events, RawDeadline deadline);
// The same as a failure: none when ready, else a time-out or socket failure of `what`.
std::optional<RawFailure> waitUntilReady(int fd, short events, RawDeadline deadline, const QString &what);

} // namespace solvane::net
