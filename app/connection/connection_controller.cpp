/*
 * Drives the proxy core through connects and disconnects and keeps the status, the session's
 * accounting and the traffic poll in step with it. A press or a chosen node takes m_busy, awaits
 * the core and reports its progress through stateChanged; meanwhile core reports and the start-up
 * check leave the status alone. beginSession opens the accounting, timer ticks update it, and
 * recordSession closes it and hands a record to the settings. Coroutines can resume after the
 * controller is closed or gone, so they test a QPointer for deletion and mounted() for dispose().
 */
#include "connection/connection_controller.h"

#include "diagnostics/breadcrumb_log.h"
#include "diagnostics/error_hooks.h"
#include "engine/proxy_core_service.h"
#include "engine/subscription_node_service.h"
#include "l10n/app_locale.h"
#include "net/http_time_limit.h"
#include "platform/clock.h"
#include "settings/settings_service.h"
#include "util/logger.h"

#include <QPointer>

#include <algorithm>
#include <stdexcept>

namespace solvane::connection {
namespace {

const QString kConnectionControllerTag = QStringLiteral("RootShellNew");

const l10n::AppLocalizations &texts() { return l10n::appL10n(); }

platform::Clock &clock() { return platform::Clock::instance(); }

QString errorText(const QString &message) { return texts().error() + QStringLiteral(": ") + message; }

// A fetch that outlived its limit reads as a network failure.
class NodeFetchTimeout : public std::runtime_error {
public:
    // The text is looked up when the exception is built, so it is in the language of that moment.
    // toggleConnection catches it and shows it behind the error prefix.
    NodeFetchTimeout()
        : std::runtime_error(texts().networkError().toStdString())
    {
    }
};

} // namespace

ConnectionController::ConnectionController(engine::ProxyCoreService &core, settings::SettingsService &settings,
                                           engine::SubscriptionNodeService &nodeService, QObject *parent)
    : QObject(parent)
    , m_core(core)
    , m_settings(settings)
    , m_nodeService(nodeService)
{
    // The handle is kept so that dispose() can cut this one connection while the controller still
    // exists.
    m_tunnelStateSubscription = connect(&m_core.tunnelStateStream(), &engine::TunnelStateStream::stateChanged, this,
                                        &ConnectionController::onTunnelStateChanged);
}

ConnectionController::ConnectionController(QObject *parent)
    : ConnectionController(engine::ProxyCoreService::instance(), settings::SettingsService::instance(),
                           engine::SubscriptionNodeService::instance(), parent)
{
}

// Defined here because the header only declares platform::Timer, and the unique_ptr needs the
// complete type to delete it.
ConnectionController::~ConnectionController() = default;

// Leaves m_sessionNode alone, so a running session is still recorded under the node it began on.
// An empty value makes the next connecting press fetch the node list.
void ConnectionController::setCurrentNode(std::optional<engine::ProxyNode> node)
{
    m_currentNode = std::move(node);
    Q_EMIT stateChanged();
}

// A failure ends in the error status and is not passed to the caller. Only the connected status
// leads to a disconnect; from the error status a press tries to connect again.
QCoro::Task<> ConnectionController::toggleConnection()
{
    // No await lies between this test and setBusy(true), so two quick presses cannot both get
    // through.
    if (m_busy)
        co_return;
    const bool disconnecting = m_status == ShellStatus::connected;
    diagnostics::addBreadcrumb(QStringLiteral("user_action"),
                           disconnecting ? QStringLiteral("disconnect") : QStringLiteral("connect"));
    // Lives in the coroutine frame and turns null when the controller is deleted, so it can be
    // tested after an await before a member is touched.
    QPointer<ConnectionController> self(this);

    if (disconnecting) {
        setBusy(true);
        setStatus(ShellStatus::disconnecting, texts().disconnect() + QStringLiteral("..."));
        std::exception_ptr failure;
        try {
            co_await m_core.disconnectProxy();
            if (!self)
                co_return;
            co_await recordSession();
            if (!self)
                co_return;
            stopStatsTimer();
            if (mounted())
                setStatus(ShellStatus::disconnected, texts().disconnected());
        } catch (...) {
            failure = std::current_exception();
        }
        // The tests inside the try cover only awaits that returned normally; this one also covers
        // an await that threw after the controller had gone.
        if (!self)
            co_return;
        if (failure && mounted())
            setStatus(ShellStatus::error, errorText(diagnostics::describeException(failure)));
        if (mounted())
            setBusy(false);
        co_return;
    }

    setBusy(true);
    setStatus(ShellStatus::connecting, texts().connecting());
    // performConnect turns a failed attempt into the error status itself, so what arrives here is
    // mainly a failed or late node fetch.
    std::exception_ptr failure;
    try {
        if (m_currentNode) {
            co_await performConnect(*m_currentNode);
        } else {
            const engine::NodeList nodes = co_await fetchNodesWithinLimit();
            if (!self)
                co_return;
            // An empty list is an answer, not a failure, and gets its own text without the error
            // prefix.
            if (nodes.isEmpty()) {
                if (mounted())
                    setStatus(ShellStatus::error, texts().noServersAvailable());
            } else {
                // Emitted before the connect, so listeners have the list while it runs. The
                // current node is set afterwards and so overrides a choice made by a directly
                // connected slot.
                Q_EMIT nodesFetched(nodes);
                m_currentNode = nodes.first();
                co_await performConnect(nodes.first());
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Every occurrence of the prefix is removed, not just a leading one: "Exception: no route" is
    // shown as the localized error word followed by ": no route".
    if (failure && mounted())
        setStatus(ShellStatus::error, errorText(diagnostics::describeException(failure).remove(QStringLiteral("Exception: "))));
    if (mounted())
        setBusy(false);
}

// Unlike toggleConnection, an exception that reaches the end of this method is passed on to the
// caller, after the busy flag is released.
QCoro::Task<> ConnectionController::connectNode(engine::ProxyNode node)
{
    if (m_busy || !canConnect(node))
        co_return;
    QPointer<ConnectionController> self(this);

    if (m_status == ShellStatus::connected) {
        setBusy(true);
        // The session's own node comes first because the current node may already be the new one:
        // with A running and B tapped, m_currentNode is B but the text must name A. The later
        // choices serve a session that was found running without a known node.
        const QString running = m_sessionNode ? m_sessionNode->name : m_currentNode ? m_currentNode->name : node.name;
        setStatus(ShellStatus::disconnecting, texts().disconnect() + QLatin1Char(' ') + running + QStringLiteral("..."));
        try {
            co_await m_core.disconnectProxy();
        } catch (...) {
            // The new connect replaces whatever is left of the old one.
        }
        if (!self)
            co_return;
        // Must come before performConnect, whose beginSession overwrites the start time and the
        // totals. The session is recorded even when the disconnect threw.
        co_await recordSession();
        if (!self)
            co_return;
        stopStatsTimer();
        // A zero sample, so that views do not hold the old session's last rates while the next
        // connect runs.
        if (mounted())
            publishSample(TrafficSample{});
    }

    // Already set if a session was closed above; on the direct path the guard is taken here, still
    // ahead of the first await.
    setBusy(true);
    m_currentNode = node;
    setStatus(ShellStatus::connecting, texts().connecting() + QLatin1Char(' ') + node.name + QStringLiteral("..."));
    std::exception_ptr failure;
    try {
        co_await performConnect(node);
        if (!self)
            co_return;
        co_await clock().sleep(kConnectNodePause);
        if (!self || !mounted())
            co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Released before the rethrow, so a failure does not block later connects.
    setBusy(false);
    if (failure)
        std::rethrow_exception(failure);
}

// Takes no busy guard itself; toggleConnection and connectNode hold it around the call. The node
// is passed by value so that the frame keeps its own copy while the current node may change during
// the await.
QCoro::Task<> ConnectionController::performConnect(engine::ProxyNode node)
{
    QPointer<ConnectionController> self(this);
    // Opened before the core starts, so the session's duration includes the connecting time. Both
    // ways of failing below close it again without a record.
    beginSession(node);
    m_currentNode = node;
    setStatus(ShellStatus::connecting, texts().connecting() + QLatin1Char(' ') + node.name + QStringLiteral("..."));
    std::exception_ptr failure;
    try {
        const bool ok = co_await m_core.connectProxy(node, m_routeMode);
        if (!self)
            co_return;
        // A plain false is the core's own refusal, explained by lastError(); an exception is
        // handled after the try. The session is closed even after dispose().
        if (!ok)
            endSession();
        if (mounted()) {
            // Stamps the result so that the core's own report of it, arriving just after the busy
            // flag is released, is dropped by onTunnelStateChanged.
            m_lastTunnelEventMs = clock().monotonicMs();
            if (ok) {
                // A core that was just started: everything it carried belongs to this session.
                m_sessionTraffic.startFromZero();
                setStatus(ShellStatus::connected, connectedText(node));
                startStatsTimer();
            } else {
                setStatus(ShellStatus::error, m_core.lastError().value_or(texts().disconnected()));
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !failure)
        co_return;
    endSession();
    if (mounted())
        setStatus(ShellStatus::error, errorText(diagnostics::describeException(failure)));
}

QCoro::Task<> ConnectionController::recordSession()
{
    // The start time marks an open session. endSession clears it, so a second call finds nothing
    // to record.
    if (!m_sessionStartMs)
        co_return;
    const qint64 nowMs = clock().nowMs();
    // Whole seconds, rounded down: 61,900 ms gives 61. The wall clock can be set back during a
    // session, and the lower bound keeps the duration from going negative.
    const qint64 seconds = std::max<qint64>(0, (nowMs - *m_sessionStartMs) / 1000);
    // Node and totals are copied out because endSession clears the members before the record is
    // built. A session found running with no current node has no name of its own.
    const std::optional<engine::ProxyNode> node = m_sessionNode;
    const QString name = node ? node->name : QStringLiteral("Unknown");
    // The counters as the core left them: read before it stopped, so the
    // bytes since the last tick count too.
    m_sessionTraffic.update(m_core.queryTrafficTotals());
    const double upload = m_sessionTraffic.uploadMb();
    const double download = m_sessionTraffic.downloadMb();
    // Closed before the store is awaited, so a core report meanwhile cannot record it twice.
    endSession();

    // Traffic in either direction or one full second is enough to keep a session: 2 idle seconds
    // are stored, and so is 0.4 seconds with 3 MB. A blank node name is never stored.
    if (name.trimmed().isEmpty() || (upload <= kNegligibleMb && download <= kNegligibleMb && seconds < 1))
        co_return;
    settings::SessionRecord record;
    record.date = QDateTime::fromMSecsSinceEpoch(nowMs);
    record.node = name;
    record.uploadMb = upload;
    record.downloadMb = download;
    record.durationSeconds = seconds;
    if (node) {
        record.protocol = node->protocol;
        record.network = node->network;
    }
    try {
        // No member is used after this await, so no QPointer is needed here.
        co_await m_settings.addSession(std::move(record));
    } catch (...) {
        // A history that cannot be written never stands in the way of the connection.
    }
}

void ConnectionController::startStatsTimer()
{
    // Drops a timer left by an earlier session, such as the one reconcileWithCore leaves in place,
    // so that only one polls.
    stopStatsTimer();
    const engine::StatsPollTiming &timing = m_core.statsPollTiming();
    m_statsTimer = clock().createTimer();
    connect(m_statsTimer.get(), &platform::Timer::timeout, this, &ConnectionController::onStatsTick);
    m_statsTimer->start(timing.interval(), true);
}

void ConnectionController::stopStatsTimer()
{
    if (m_statsTimer)
        m_statsTimer->stop();
    m_statsTimer.reset();
    // A new timer's first tick must not be held back by a flag from the old one.
    m_statsTickBusy = false;
}

void ConnectionController::onStatsTick()
{
    // The status test makes a leftover timer idle. The flag keeps a tick from running inside
    // another, as could happen if a slot of the sample signal ran a nested event loop.
    if (!mounted() || m_status != ShellStatus::connected || m_statsTickBusy)
        return;
    m_statsTickBusy = true;
    try {
        const engine::TrafficRates rates = m_core.queryTrafficRates();
        if (mounted() && m_status == ShellStatus::connected) {
            // Whole seconds since the session began: a start at 5,000 ms and a tick at 12,900 ms
            // give 7.
            const qint64 elapsed = m_sessionStartMs ? (clock().nowMs() - *m_sessionStartMs) / 1000 : 0;
            m_sessionTraffic.update(m_core.queryTrafficTotals());
            publishSample(TrafficSample{elapsed, rates.uploadMBps, rates.downloadMBps});
        }
    } catch (const std::exception &error) {
        // A failed poll costs one sample; the timer goes on and the last sample stays.
        util::logLine(kConnectionControllerTag, QStringLiteral("Traffic poll failed: ") + QString::fromUtf8(error.what()));
    }
    m_statsTickBusy = false;
}

QCoro::Task<> ConnectionController::syncWithCore()
{
    QPointer<ConnectionController> self(this);
    try {
        co_await m_core.recoverDesktopProxyState();
    } catch (const std::exception &error) {
        // The status must still follow the core.
        util::logLine(kConnectionControllerTag, QStringLiteral("Desktop proxy recovery failed: ") + QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return;
    co_await reconcileWithCore();
}

QCoro::Task<> ConnectionController::reconcileWithCore()
{
    QPointer<ConnectionController> self(this);
    co_await clock().sleep(kReconcileDelay);
    // Tested after the wait, so a press made during the delay wins over this check.
    if (!self || !mounted() || m_busy || m_status == ShellStatus::connecting
        || m_status == ShellStatus::disconnecting) {
        co_return;
    }
    const bool coreConnected = m_core.isCoreConnected();
    if (coreConnected && m_status != ShellStatus::connected) {
        setStatus(ShellStatus::connected, texts().connected());
        // A session that is still open keeps its start time and node.
        if (!m_sessionStartMs)
            beginSession(m_currentNode);
        // A core found running: only what it carries from now on counts.
        m_sessionTraffic.startFrom(m_core.queryTrafficTotals());
        startStatsTimer();
    } else if (!coreConnected && m_status == ShellStatus::connected) {
        co_await recordSession();
        if (!self)
            co_return;
        // The poll stays; its ticks do nothing while disconnected.
        setStatus(ShellStatus::disconnected, texts().disconnected());
    }
}

void ConnectionController::onTunnelStateChanged(bool connected)
{
    if (!mounted())
        return;
    // Logged ahead of the filters below, so the trail also shows reports that are then ignored.
    diagnostics::addBreadcrumb(QStringLiteral("state"),
                           QStringLiteral("tunnel ") + (connected ? u"connected"_qs : u"disconnected"_qs));
    // The running connect or disconnect sets the final status itself.
    if (m_busy)
        return;
    // Monotonic, so a changed wall clock cannot distort the gap. With the last stamp at 10,000, a
    // report at 10,400 is dropped and one at 10,500 is taken. Only reports that change the status
    // move the stamp, so ignored ones do not prolong the gap.
    const qint64 nowMs = clock().monotonicMs();
    if (m_lastTunnelEventMs && nowMs - *m_lastTunnelEventMs < kTunnelEventGap.count())
        return;

    if (!connected && m_status == ShellStatus::connected) {
        // The session's figures are taken at once; only the store is waited for.
        runDetached(recordSession(), QStringLiteral("Recording the session"));
        stopStatsTimer();
        m_lastTunnelEventMs = nowMs;
        setStatus(ShellStatus::disconnected, texts().disconnected());
    } else if (connected && m_status != ShellStatus::connected) {
        if (!m_sessionStartMs)
            beginSession(m_currentNode);
        // Must follow beginSession, which would clear this baseline.
        m_sessionTraffic.startFrom(m_core.queryTrafficTotals());
        startStatsTimer();
        m_lastTunnelEventMs = nowMs;
        setStatus(ShellStatus::connected, texts().connected());
    }
}

void ConnectionController::dispose()
{
    if (m_disposed)
        return;
    // Set first: from here mounted() is false, and coroutines that resume later publish no status.
    m_disposed = true;
    stopStatsTimer();
    disconnect(m_tunnelStateSubscription);
    // Assigned directly rather than through publishSample, so no signal goes out.
    m_trafficSample = TrafficSample{};
    // The core is a parameter and not a capture: parameters are kept in the coroutine frame, while
    // captures would die with the temporary lambda at the first suspension. The disconnect
    // therefore does not depend on the controller.
    runDetached(
        [](engine::ProxyCoreService &core) -> QCoro::Task<> { co_await core.disconnectProxy(); }(m_core),
        QStringLiteral("Disconnect at close"));
}

// Both values are set before the signal, so listeners never see a status with the previous text.
// The signal goes out even if nothing changed.
void ConnectionController::setStatus(ShellStatus status, const QString &text)
{
    m_status = status;
    m_statusText = text;
    Q_EMIT stateChanged();
}

void ConnectionController::setBusy(bool busy)
{
    m_busy = busy;
    Q_EMIT stateChanged();
}

// Replaces an open session without recording it; a caller that wants it kept calls recordSession
// first.
void ConnectionController::beginSession(const std::optional<engine::ProxyNode> &node)
{
    m_sessionStartMs = clock().nowMs();
    m_sessionNode = node;
    m_sessionTraffic = {};
}

void ConnectionController::endSession()
{
    m_sessionStartMs.reset();
    m_sessionNode.reset();
    m_sessionTraffic = {};
}

void ConnectionController::publishSample(const TrafficSample &sample)
{
    m_trafficSample = sample;
    Q_EMIT trafficSampleChanged(sample);
}

// For a node named A in rule mode this gives the localized connected text followed by " A (Rule)".
// The mode names are not translated.
QString ConnectionController::connectedText(const engine::ProxyNode &node) const
{
    const QString mode = m_routeMode == engine::RouteMode::global ? QStringLiteral("Global") : QStringLiteral("Rule");
    return texts().connected() + QLatin1Char(' ') + node.name + QStringLiteral(" (") + mode + QLatin1Char(')');
}

QCoro::Task<engine::NodeList> ConnectionController::fetchNodesWithinLimit()
{
    // The fetch is not cancelled at the limit; its late answer is dropped.
    std::optional<engine::NodeList> nodes = co_await net::awaitWithin(m_nodeService.fetchNodes(), kNodeFetchLimit);
    // No value means the limit passed; a fetch that returned an empty list still has one and goes
    // back to the caller.
    if (!nodes)
        throw NodeFetchTimeout();
    co_return std::move(*nodes);
}

void ConnectionController::runDetached(QCoro::Task<> task, const QString &what)
{
    // Task and label are taken by value so that the frame owns them; a reference to the caller's
    // label could dangle once the task suspends.
    auto guarded = [](QCoro::Task<> inner, QString label) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (...) {
            util::logLine(kConnectionControllerTag, label + QStringLiteral(" failed: ") + diagnostics::describeException(std::current_exception()));
        }
    };
    // The coroutine frame owns the task until it finishes.
    [[maybe_unused]] auto detached = guarded(std::move(task), what);
}

} // namespace solvane::connection
