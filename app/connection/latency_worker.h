#pragma once

#include <QByteArray>
#include <QList>
#include <QPromise>
#include <QString>

#include <cstdint>
#include <optional>

namespace solvane::connection {

// One node to ping: its place in the tested list and its outbound object as
// compact JSON; none when the outbound could not be built.
struct LatencyJob {
    qsizetype index = 0;
    std::optional<QByteArray> nodeConfigJson;
};

// The answer for one job: milliseconds, or one of the negative values below,
// or any other negative value the core answered.
struct LatencyResult {
    qsizetype index = 0;
    qint64 latencyMs = 0;
};

inline constexpr qint64 kLatencyLibraryUnavailable = -1;
inline constexpr qint64 kLatencyPingFailed = -2;
inline constexpr qint64 kLatencyNoOutbound = -3;

struct LatencyBatchRequest {
    // The core library file the bindings loaded; the worker opens it by this
    // path and never lets the loader search for it.
    QString libraryPath;
    QList<LatencyJob> jobs;
    std::uint32_t timeoutMs = 5000;
};

// Runs in a worker thread and shares nothing with the UI thread: opens the core
// library, pings the jobs one after another and reports each answer, in job
// order, as a result of reply. Stops early when reply is cancelled.
void latencyWorkerMain(QPromise<LatencyResult> &reply, const LatencyBatchRequest &request);

} // namespace solvane::connection
