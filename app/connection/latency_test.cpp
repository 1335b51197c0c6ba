/*
 * Runs node latency tests through the core library and hands each answer to the caller as it
 * arrives. batchLatencyTest makes sure the library and its runtime are ready, then runLatencyBatch
 * turns the nodes into outbound JSON and starts latencyWorkerMain on a pool thread with a request
 * of its own. The worker fills a QFuture, and a watcher passes its results to the handler while
 * the coroutine waits for the finish. bestNode only reads latencies the nodes already hold and
 * starts no test.
 */
#include "connection/latency_test.h"

#include "connection/latency_worker.h"
#include "engine/core_library_locator.h"
#include "engine/outbound_builders.h"
#include "engine/rust_ffi_bindings.h"
#include "util/logger.h"

#include <QFutureWatcher>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorosignal.h>

#include <limits>

namespace solvane::connection {
namespace {

const QString kLatencyTestTag = QStringLiteral("LatencyTest");

std::optional<QByteArray> outboundJsonOf(const engine::ProxyNode &node)
{
    try {
        return QByteArray::fromStdString(engine::buildOutbound(node).dump());
    } catch (const std::exception &) {
        // A parameter of the wrong type: this node cannot be pinged, the others still can.
        return std::nullopt;
    }
}

} // namespace

LatencyTest &LatencyTest::instance()
{
    static LatencyTest latencyTest(engine::RustFfiBindings::instance());
    return latencyTest;
}

LatencyTest::LatencyTest(engine::RustFfiBindings &bindings)
    : m_bindings(bindings)
{
}

// Only success is remembered: once m_ffiReady is set, later calls return at once, while after a
// failure the next call tries both steps again. m_ffiFailure is the text batchLatencyTest puts
// into its exception.
bool LatencyTest::ensureLatencyFfi()
{
    if (m_ffiReady)
        return true;
    if (!m_bindings.initialize()) {
        util::logLine(kLatencyTestTag, QStringLiteral("Failed to load Rust FFI library"));
        m_ffiFailure = QStringLiteral("the core library could not be loaded");
        return false;
    }
    // The runtime may already be set up by a connect; setting it up again is allowed.
    if (m_bindings.init(engine::coreDataDirectory(m_bindings.locations())) != 0) {
        util::logLine(kLatencyTestTag, QStringLiteral("Rust runtime init failed"));
        m_ffiFailure = QStringLiteral("the core runtime could not be set up");
        return false;
    }
    m_ffiReady = true;
    util::logLine(kLatencyTestTag, QStringLiteral("Rust FFI initialized for latency testing"));
    return true;
}

QCoro::Task<> LatencyTest::batchLatencyTest(engine::NodeList nodes, ResultHandler onResult)
{
    if (nodes.isEmpty())
        co_return;
    if (!ensureLatencyFfi()) {
        util::logLine(kLatencyTestTag, QStringLiteral("Rust FFI initialization failed, cannot batch test"));
        throw LatencyUnavailableError("Latency test could not run: " + m_ffiFailure.toStdString());
    }
    // Taken before nodes is moved away, because the last log line still needs it.
    const qsizetype count = nodes.size();
    util::logLine(kLatencyTestTag, QStringLiteral("Starting batch test for %1 nodes via Rust core").arg(count));
    co_await runLatencyBatch(std::move(nodes), std::move(onResult));
    util::logLine(kLatencyTestTag, QStringLiteral("Batch test completed. Tested %1 nodes").arg(count));
}

QCoro::Task<> LatencyTest::runLatencyBatch(engine::NodeList nodes, ResultHandler onResult)
{
    LatencyBatchRequest request;
    request.libraryPath = m_bindings.libraryPath();
    request.timeoutMs = static_cast<std::uint32_t>(kPingTimeout.count());
    request.jobs.reserve(nodes.size());
    // A node without JSON gets a job too, so its failure also reaches the handler.
    for (qsizetype i = 0; i < nodes.size(); ++i)
        request.jobs.push_back({i, outboundJsonOf(nodes[i])});

    // QtConcurrent supplies the QPromise that latencyWorkerMain takes first. The request is moved
    // into the task, so the worker never reads nodes or m_bindings.
    QFuture<LatencyResult> replies = QtConcurrent::run(&latencyWorkerMain, std::move(request));
    // When the caller goes away mid-batch, the worker stops after the ping in hand.
    const auto cancelLeftovers = qScopeGuard([replies]() mutable { replies.cancel(); });

    // Counts the results already handed on. Both the ready signal and the last call below run
    // takeReplies, and this shared counter lets each run go on where the previous one stopped:
    // with taken at 3 and five results present, it handles results 3 and 4.
    int taken = 0;
    const auto takeReplies = [&] {
        for (; taken < replies.resultCount(); ++taken) {
            const LatencyResult result = replies.resultAt(taken);
            if (result.index < 0 || result.index >= nodes.size())
                continue;
            // Each negative answer, such as -3 for a node without an outbound, becomes
            // kFailedLatency. An answer above the int range is capped instead of wrapping round to
            // a negative number.
            const int latency = result.latencyMs >= 0
                ? static_cast<int>(std::min<qint64>(result.latencyMs, std::numeric_limits<int>::max()))
                : kFailedLatency;
            util::logLine(kLatencyTestTag, QStringLiteral("[%1/%2] %3: %4")
                                    .arg(result.index + 1)
                                    .arg(nodes.size())
                                    .arg(nodes[result.index].name,
                                         latency >= 0 ? QString::number(latency) + QStringLiteral("ms")
                                                      : QStringLiteral("failed")));
            if (onResult)
                onResult(result.index, latency);
        }
    };
    // Results reach the UI thread as queued events, so each is shown as it arrives.
    QFutureWatcher<LatencyResult> watcher;
    // Connected before setFuture, so that no result is announced unheard. The lambda refers to
    // locals of this coroutine; watcher is declared after them and so is destroyed first, which
    // ends the connection while they still exist.
    QObject::connect(&watcher, &QFutureWatcherBase::resultsReadyAt, takeReplies);
    watcher.setFuture(replies);
    co_await qCoro(&watcher, &QFutureWatcherBase::finished);
    // Takes any results whose ready signal was not handled before the finish; otherwise the loop
    // has nothing left to do.
    takeReplies();
}

std::optional<engine::ProxyNode> LatencyTest::bestNode(const engine::NodeList &nodes, double multiplier)
{
    const std::optional<qsizetype> best = bestNodeIndex(nodes, multiplier);
    if (!best)
        return std::nullopt;
    return nodes[*best];
}

} // namespace solvane::connection
