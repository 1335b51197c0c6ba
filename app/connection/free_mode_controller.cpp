/*
 * Runs a screen's proxy connection from connect to recorded history. toggleConnection() and
 * reconnect() hold m_busy while connectSelected() and closeSession() work on the core, and core
 * reports are ignored in that time. A successful connect opens a session and starts the traffic
 * poll; closing it, or losing the tunnel, sends the totals through recordSession() to the
 * settings. Coroutines that use members after a co_await hold a QPointer, since the controller may
 * be destroyed while they are suspended, while mounted() covers the controller that is disposed
 * but still exists. Changes reach the views through touch() and touchList().
 */
#include "connection/free_mode_controller.h"

#include "diagnostics/error_hooks.h"
#include "engine/proxy_core_service.h"
#include "engine/user_subscription_service.h"
#include "l10n/app_locale.h"
#include "panel/airport_service.h"
#include "platform/clock.h"
#include "settings/session_record.h"
#include "settings/settings_service.h"
#include "util/logger.h"

#include <QPointer>

#include <qcoro/qcorotimer.h>

#include <algorithm>

namespace solvane::connection {
namespace {

const QString kFreeModeControllerTag = QStringLiteral("Driftmoor");

// Meant for use inside a catch block, because std::current_exception() is null when no exception
// is being handled.
QString currentErrorText() { return diagnostics::describeException(std::current_exception()); }

// The core's access log as a list of entries; anything but a JSON array is none.
std::optional<util::Json> decodeAccessLog(const QString &text)
{
    try {
        util::Json decoded = util::Json::parse(text.toStdString());
        // An empty array counts as no log too, so "[]" gives nullopt just as broken JSON does.
        if (decoded.is_array() && !decoded.empty())
            return decoded;
    } catch (const std::exception &) {
        // Not JSON: the record goes without access log.
    }
    return std::nullopt;
}

} // namespace

FreeModeController::FreeModeController(engine::ProxyCoreService &core, engine::UserSubscriptionService &subscriptions,
                                       settings::SettingsService &settings, QObject *parent)
    : QObject(parent)
    , m_core(core)
    , m_subscriptions(subscriptions)
    , m_settings(settings)
{
}

FreeModeController::FreeModeController(QObject *parent)
    : FreeModeController(engine::ProxyCoreService::instance(), engine::UserSubscriptionService::instance(),
                         settings::SettingsService::instance(), parent)
{
}

FreeModeController::~FreeModeController() { dispose(); }

void FreeModeController::init()
{
    // Brand colours and the latency scaling follow the configuration.
    m_airportSubscription =
        connect(&panel::airportService(), &panel::AirportService::configChanged, this, [this] { touch(); });
    m_tunnelSubscription = connect(&m_core.tunnelStateStream(), &engine::TunnelStateStream::stateChanged, this,
                                   &FreeModeController::handleTunnelState);
    // Both tasks run on their own: the connection state is read once the recovery is through,
    // whether or not the subscriptions have loaded by then.
    diagnostics::runDetached(recoverProxy());
    diagnostics::runDetached(loadSubscriptions());
}

void FreeModeController::dispose()
{
    // The destructor calls this again after a screen that has already disposed, so a second call
    // must do nothing.
    if (m_disposed)
        return;
    // Set before the teardown, so that from here on touch() and notify() emit nothing, even from
    // coroutines that resume later.
    m_disposed = true;
    disconnect(m_airportSubscription);
    disconnect(m_tunnelSubscription);
    stopStatsTimer();
}

QCoro::Task<> FreeModeController::toggleConnection()
{
    // A second tap while the first is still awaiting the core is dropped, not queued.
    if (m_busy)
        co_return;
    // Only connecting needs a node; a running connection can be closed without a selection.
    if (!m_connected && !m_selectedNode) {
        notify(FreeModeNoticeKind::warning, l10n::appL10n().selectRouteFirst());
        co_return;
    }
    // The pointer lives in the coroutine frame and turns null when the controller is deleted, so
    // it must be tested after a co_await before any member is read.
    QPointer<FreeModeController> self(this);
    m_busy = true;
    touch();
    try {
        if (!m_connected) {
            const bool connected = co_await connectSelected();
            if (!self)
                co_return;
            if (connected && m_selectedNode)
                co_await m_settings.setLastUsedNode(m_selectedNode->name);
            if (!self)
                co_return;
            m_connected = connected;
            if (!connected && mounted())
                showConnectFailure();
        } else {
            co_await closeSession();
            if (!self)
                co_return;
            m_connected = false;
        }
    } catch (...) {
        if (!self)
            co_return;
        const QString error = currentErrorText();
        util::logLine(kFreeModeControllerTag, QStringLiteral("Toggle connection error: ") + error);
        if (mounted())
            notify(FreeModeNoticeKind::error, l10n::appL10n().operationFailed(error));
    }
    // Reached on success and after a handled exception alike; if it were skipped, toggles and
    // reconnects would be refused and tunnel reports ignored from then on.
    m_busy = false;
    touch();
}

QCoro::Task<> FreeModeController::reconnect()
{
    // The node test also protects connectSelected(), which dereferences the selection without
    // looking.
    if (m_busy || !m_selectedNode)
        co_return;
    QPointer<FreeModeController> self(this);
    m_busy = true;
    touch();
    try {
        // Harmless without an open session: recordSession() then returns at once and only the stop
        // and its pause remain.
        co_await closeSession();
        if (!self)
            co_return;
        m_connected = co_await connectSelected();
        if (!self)
            co_return;
        if (!m_connected && mounted())
            showConnectFailure();
    } catch (...) {
        if (!self)
            co_return;
        util::logLine(kFreeModeControllerTag, QStringLiteral("Reconnect error: ") + currentErrorText());
    }
    m_busy = false;
    touch();
}

QCoro::Task<bool> FreeModeController::connectSelected()
{
    QPointer<FreeModeController> self(this);
    // A copy, because the selection can change during the two waits below; the session must name
    // the node that was really connected.
    const engine::ProxyNode node = *m_selectedNode;
    // The answer is read from the core after it settled.
    co_await m_core.connectProxy(node, m_routeMode);
    if (!self)
        co_return false;
    co_await platform::Clock::instance().sleep(kConnectSettle);
    if (!self)
        co_return false;
    // The core's own state decides, not the mere return of connectProxy(): a core that started and
    // died within the settling time counts as a failure.
    const bool connected = m_core.isCoreConnected();
    if (connected) {
        // Must be set along with beginSession(), since recordSession() needs both the node and the
        // start time.
        m_sessionNode = node;
        beginSession();
        startStatsTimer();
    }
    co_return connected;
}

QCoro::Task<> FreeModeController::closeSession()
{
    QPointer<FreeModeController> self(this);
    // No tick is lost by stopping first, as recordSession() takes a last reading itself.
    stopStatsTimer();
    // Before the stop: a stopped core has no access log.
    co_await recordSession();
    if (!self)
        co_return;
    co_await m_core.disconnectProxy();
    if (!self)
        co_return;
    co_await platform::Clock::instance().sleep(kDisconnectSettle);
    if (!self)
        co_return;
    // recordSession() leaves a session open when its node name is blank; this closes that one as
    // well.
    m_sessionStartMs.reset();
}

void FreeModeController::showConnectFailure()
{
    const QString reason = m_core.lastError().value_or(l10n::appL10n().unknownError());
    notify(FreeModeNoticeKind::error, l10n::appL10n().operationFailed(reason));
}

void FreeModeController::selectNode(const engine::ProxyNode &node)
{
    // Nodes are told apart by name alone, so picking a node of the same name from another
    // subscription changes nothing.
    if (m_selectedNode && m_selectedNode->name == node.name)
        return;
    // Read before touch(), whose directly connected listeners run at once and may alter the state.
    const bool wasConnected = m_connected;
    m_selectedNode = node;
    touch();
    diagnostics::runDetached(m_settings.setLastUsedNode(node.name));
    if (wasConnected)
        diagnostics::runDetached(reconnect());
}

void FreeModeController::setRouteMode(engine::RouteMode mode)
{
    if (mode == m_routeMode)
        return;
    m_routeMode = mode;
    touch();
    // The mode is passed to the core only in connectProxy(), so a running connection has to be
    // rebuilt to take it up.
    if (m_connected && m_selectedNode)
        diagnostics::runDetached(reconnect());
}

QCoro::Task<> FreeModeController::changeTunnelMode(engine::TunnelMode mode)
{
    if (mode == m_settings.tunnelModeOrDefault())
        co_return;
    QPointer<FreeModeController> self(this);
    // Saved before the reconnect, since connectSelected() does not hand the tunnel mode to the
    // core itself.
    co_await m_settings.setTunnelMode(mode);
    if (!self || !mounted())
        co_return;
    touch();
    if (m_connected && m_selectedNode)
        co_await reconnect();
}

void FreeModeController::handleTunnelState(bool connected)
{
    // During a toggle or reconnect the core's ups and downs are expected, and the coroutine sets
    // m_connected itself once the core has settled.
    if (!mounted() || m_busy)
        return;
    const bool wasConnected = m_connected;
    m_connected = connected;
    touch();
    // Only a drop from connected ends a session. A report of true sets the flag but opens no
    // session, which is left to connectSelected().
    if (wasConnected && !connected) {
        // A QCoro task starts running when called, so the counters are read and the session closed
        // before the next line, up to the first suspension.
        diagnostics::runDetached(recordSession());
        stopStatsTimer();
    }
}

void FreeModeController::toggleSubscriptionGroup(const QString &subscriptionId)
{
    // remove() answers whether the id was there, so one call both expands a collapsed group and
    // detects one that must be collapsed.
    if (!m_collapsedIds.remove(subscriptionId))
        m_collapsedIds.insert(subscriptionId);
    touchList();
}

void FreeModeController::startStatsTimer()
{
    // Replaces a running timer, so two connects in a row never leave two timers polling.
    stopStatsTimer();
    m_statsTimer = platform::Clock::instance().createTimer();
    connect(m_statsTimer.get(), &platform::Timer::timeout, this, &FreeModeController::pollStats);
    m_statsTimer->start(m_core.statsPollTiming().interval(), true);
}

void FreeModeController::stopStatsTimer()
{
    if (m_statsTimer)
        m_statsTimer->stop();
    // The null pointer is also the answer of isStatsPollRunning().
    m_statsTimer.reset();
    m_statsPollInFlight = false;
}

void FreeModeController::pollStats()
{
    if (!mounted() || !m_connected || m_statsPollInFlight)
        return;
    m_statsPollInFlight = true;
    try {
        const engine::TrafficTotals counters = m_core.queryTrafficTotals();
        // Checked again after the query, so that a reading which outlasts the connection is not
        // added.
        if (mounted() && m_connected)
            m_sessionTraffic.update(counters);
    } catch (const std::exception &) {
        // The next reading makes up for this one.
    }
    m_statsPollInFlight = false;
}

QCoro::Task<> FreeModeController::recordSession()
{
    // The start time marks an open session. resetSession() clears it, which makes a repeated call
    // return here without a second record.
    if (!m_sessionStartMs || !m_sessionNode)
        co_return;
    const engine::ProxyNode node = *m_sessionNode;
    const qint64 startMs = *m_sessionStartMs;
    // Whole seconds, rounded down: a start at 10000 ms and an end at 75900 ms give 65. A clock set
    // back meanwhile would give a negative span, which becomes 0.
    const qint64 seconds = std::max<qint64>(0, (platform::Clock::instance().nowMs() - startMs) / 1000);
    if (node.name.trimmed().isEmpty())
        co_return;
    // The core still runs here: its counters hold the bytes since the last tick too.
    m_sessionTraffic.update(m_core.queryTrafficTotals());
    // Taken out before resetSession() clears the totals.
    const double upload = m_sessionTraffic.uploadMb();
    const double download = m_sessionTraffic.downloadMb();
    // Closed before anything is awaited, so a core report meanwhile cannot record it twice.
    resetSession();

    QPointer<FreeModeController> self(this);
    std::optional<util::Json> accessLog;
    try {
        const std::optional<QString> text = m_core.queryAccessLog();
        if (text && !text->isEmpty()) {
            // Decoded on the UI thread, after the events already queued.
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!self)
                co_return;
            accessLog = decodeAccessLog(*text);
        }
    } catch (...) {
        // The access log is optional; a failure to read it must not cost the whole record.
        accessLog.reset();
    }

    // Built from the local copies alone, because a new session may have filled the members during
    // the wait above.
    settings::SessionRecord record;
    record.date = QDateTime::fromMSecsSinceEpoch(startMs);
    record.node = node.name;
    record.uploadMb = upload;
    record.downloadMb = download;
    record.durationSeconds = seconds;
    record.server = node.server;
    record.port = node.port;
    record.protocol = node.protocol;
    record.network = node.network;
    record.setAccessLog(accessLog);
    try {
        co_await m_settings.addSession(std::move(record));
    } catch (...) {
        // A history that cannot be written never stands in the way of the connection.
    }
}

void FreeModeController::keepSelectedNode()
{
    // Walks the kept lists in place: the whole list may hold thousands of nodes.
    const std::optional<QString> name = m_selectedNode ? std::optional<QString>(m_selectedNode->name) : std::nullopt;
    const QHash<QString, engine::NodeList> &kept = m_subscriptions.nodesBySubscriptionId();
    for (const engine::UserSubscription &record : m_subscriptions.userSubscriptions()) {
        const auto nodes = kept.find(record.id);
        if (nodes == kept.end())
            continue;
        // Without a selection the test holds for any node, so the first one is taken.
        const auto match = std::find_if(nodes->cbegin(), nodes->cend(), [&](const engine::ProxyNode &node) {
            return !name || node.name == *name;
        });
        if (match != nodes->cend()) {
            // Subscriptions are searched in their own order: with nodes a, b in the first and b in
            // the second, a selected b becomes the first subscription's b. If no node matches, the
            // previous selection stays as it was.
            m_selectedNode = *match;
            break;
        }
    }
    touchList();
}

QCoro::Task<> FreeModeController::loadSubscriptions()
{
    QPointer<FreeModeController> self(this);
    try {
        co_await m_subscriptions.loadUserSubscriptions();
        if (!self)
            co_return;
        // With nothing to refresh the flag never goes up; clearing it still announces the loaded,
        // empty list.
        if (m_subscriptions.userSubscriptions().isEmpty()) {
            setLoadingSubscriptions(false);
            co_return;
        }
        setLoadingSubscriptions(true);
        co_await m_subscriptions.refreshAllUserSubscriptions();
        if (!self)
            co_return;
        setLoadingSubscriptions(false);
        // The refresh brought new node objects, so the selection is looked up again by name.
        if (mounted())
            keepSelectedNode();
    } catch (...) {
        if (!self)
            co_return;
        util::logLine(kFreeModeControllerTag, QStringLiteral("Load subscriptions error: ") + currentErrorText());
        setLoadingSubscriptions(false);
    }
}

QCoro::Task<> FreeModeController::recoverProxy()
{
    QPointer<FreeModeController> self(this);
    // Awaited first, so that the state read below is the one after the recovery.
    co_await m_core.recoverDesktopProxyState();
    if (!self)
        co_return;
    readCoreConnection();
}

void FreeModeController::readCoreConnection()
{
    // While a toggle or reconnect runs, its own result must win over this reading.
    if (m_busy)
        return;
    const bool connected = m_core.isCoreConnected();
    if (mounted() && !m_busy) {
        m_connected = connected;
        touch();
    }
}

void FreeModeController::setLoadingSubscriptions(bool loading)
{
    m_loadingSubscriptions = loading;
    touchList();
}

void FreeModeController::setLatencyTesting(bool testing)
{
    m_latencyTesting = testing;
    touch();
}

void FreeModeController::reportNodeLatency(const QString &subscriptionId, qsizetype index)
{
    // A signal of its own, so one row can be repainted without the rebuild that touchList() asks
    // for.
    if (mounted())
        Q_EMIT nodeLatencyChanged(subscriptionId, index);
}

void FreeModeController::notify(FreeModeNoticeKind kind, const QString &message)
{
    if (mounted())
        Q_EMIT noticeRaised(kind, message);
}

void FreeModeController::touch()
{
    if (mounted())
        Q_EMIT stateChanged();
}

void FreeModeController::touchList()
{
    // Sent before stateChanged, so list views hear of the new list first; every list change is
    // also a state change.
    if (mounted())
        Q_EMIT listChanged();
    touch();
}

void FreeModeController::beginSession()
{
    m_sessionStartMs = platform::Clock::instance().nowMs();
    // Called right after a connect: the core is new and counts from zero.
    m_sessionTraffic.startFromZero();
}

void FreeModeController::resetSession()
{
    // m_sessionNode may stay, because without a start time it is not used and the next connect
    // overwrites it.
    m_sessionStartMs.reset();
    m_sessionTraffic = {};
}

} // namespace solvane::connection
