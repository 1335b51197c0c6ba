/*
 * Runs the native core through its lifetime: loading, connecting, watching, measuring traffic and
 * stopping. connect and disconnect raise m_session and hand over to connectSession and
 * stopSession; a waiting attempt compares its own copy of that number to learn that a newer
 * request has taken over. A successful connect starts a health timer, whose tick passes a stopped
 * core to recoverFromCrash. Recovery calls connectSession directly and leaves m_session alone, so
 * a user's request still overrides it. m_connected gates the traffic, log and watchdog methods, so
 * its place among the steps matters.
 */
#include "engine/rust_core.h"

#include "engine/core_library_locator.h"
#include "engine/loopback_ports.h"
#include "engine/proxy_config.h"
#include "engine/routing_rules.h"
#include "platform/clock.h"

#include <QDir>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace solvane::engine {
namespace {

const QString kLoadFailedText = QStringLiteral("Failed to load Rust core library");
const QString kRuntimeFailedText = QStringLiteral("Rust runtime initialization failed");
const QString kHealthCheckFailedText = QStringLiteral("Core health check failed or startup timed out");
const QString kStartFailedPrefix = QStringLiteral("核心引擎启动失败 (code: ");
const QString kConnectFailedPrefix = QStringLiteral("连接失败: ");

// Listed by priority: skeinConfigFromCache takes the first key that holds a value other than null.
const char *const kSkeinKeys[] = {"skein", "skein_config", "skein_config_json"};

QString nodeAddress(const ProxyNode &node) { return node.server + QLatin1Char(':') + QString::number(node.port); }

// The route of a core that nobody has wired to the desktop yet.
class DetachedSystemRoute final : public SystemRoute {
public:
    QCoro::Task<> setSystemRoute(bool, int) override { co_return; }
    QCoro::Task<bool> restoreSystemProxy(int) override { co_return false; }
    QCoro::Task<std::optional<util::Json>> loadProxyStateFile() override { co_return std::nullopt; }
    QCoro::Task<> disableProxyFromState(std::optional<util::Json>, int) override { co_return; }
    QCoro::Task<> clearProxyOwnership() override { co_return; }
};

SystemRoute &detachedSystemRoute()
{
    // Has no members that change, so one shared instance can serve every core that has no real
    // route.
    static DetachedSystemRoute route;
    return route;
}

} // namespace

// Gives the subscription as text whether it was stored as text or as JSON. Blank text and null
// mean no configuration; an object such as {"a": 1} becomes {"a":1}.
std::optional<QString> normalizeSkeinConfig(const util::Json &value)
{
    if (value.is_string()) {
        const QString text = util::fromStd(value.get<std::string>()).trimmed();
        if (text.isEmpty())
            return std::nullopt;
        return text;
    }
    if (value.is_null())
        return std::nullopt;
    // dump throws when a text inside holds invalid UTF-8, which then counts as no configuration.
    try {
        return util::fromStd(value.dump());
    } catch (const util::Json::exception &) {
        return std::nullopt;
    }
}

RustCore &RustCore::instance()
{
    static RustCore core(RustFfiBindings::instance());
    return core;
}

RustCore::RustCore(RustFfiBindings &bindings)
    : m_bindings(bindings)
    , m_systemRoute(&detachedSystemRoute())
{
}

// Null brings back the detached route, so m_systemRoute is never null and the other methods use it
// without a check.
void RustCore::setSystemRoute(SystemRoute *route) { m_systemRoute = route ? route : &detachedSystemRoute(); }

RustCore::~RustCore() = default;

bool RustCore::ensureCoreReady()
{
    // Loading and initialization succeed at most once per object. A failed attempt leaves the flag
    // false, so the next connect tries again.
    if (m_runtimeReady)
        return true;
    if (!m_bindings.initialize()) {
        m_lastError = kLoadFailedText;
        return false;
    }
    const QString dataDir = coreDataDirectory(m_bindings.locations());
    m_coreLogPath = QDir::cleanPath(dataDir + QStringLiteral("/logs/vexcore.log"));
    if (m_bindings.init(dataDir) != 0) {
        m_lastError = kRuntimeFailedText;
        return false;
    }
    m_bindings.coreVersion();
    // Set only after init has answered 0, because stopSession relies on it before it calls the
    // library's stop.
    m_runtimeReady = true;
    return true;
}

QCoro::Task<bool> RustCore::connect(ProxyNode node, RouteMode routeMode)
{
    // Makes any attempt that is still waiting see itself as superseded at its next check.
    ++m_session;
    co_return co_await connectSession(std::move(node), routeMode);
}

QCoro::Task<bool> RustCore::disconnect()
{
    // Raised for the same reason as in connect: a pending connect must not finish after the user
    // has disconnected.
    ++m_session;
    co_return co_await stopSession();
}

QCoro::Task<bool> RustCore::connectSession(ProxyNode node, RouteMode routeMode)
{
    // A connect or disconnect asked for while this one waits takes over; this
    // one then leaves everything to it.
    const std::uint64_t session = m_session;
    const auto superseded = [this, session] { return session != m_session; };
    // Cleared first, so that a later error text belongs to this attempt.
    m_lastError.reset();
    m_routeMode = routeMode;
    // Calls stopSession and not disconnect, which would raise m_session and make this attempt look
    // superseded.
    if (m_connected)
        co_await stopSession();

    // Carries the error text out of the handlers, because the clean-up has to co_await and the
    // language does not allow that inside a catch block.
    QString failure;
    try {
        if (!ensureCoreReady())
            co_return false;
        applySkeinSubscription();
        m_socksPort = findFreePort(firstCorePort());
        // The search starts one above the SOCKS port so that the two listeners do not get the same
        // one: with 21080 taken for SOCKS it begins at 21081.
        m_httpPort = findFreePort(m_socksPort + 1);
        const auto rules = co_await RoutingRules::instance().rulesForMode(routeMode);
        // Fetching rules may take a while. Checking here keeps an outdated attempt from starting
        // the core.
        if (superseded())
            co_return false;
        const QString config = buildCoreConfig(CoreSettings{m_routeMode, m_socksPort, m_httpPort}, node, rules);

        const std::int32_t code = m_bindings.start(config);
        if (code != 0) {
            reportCoreFailure(QStringLiteral("core_start_failed"),
                              QStringLiteral("Rust core start() returned %1 for %2://%3")
                                  .arg(code)
                                  .arg(node.protocol, nodeAddress(node)));
            m_lastError = kStartFailedPrefix + QString::number(code) + QLatin1Char(')');
            co_return false;
        }

        // A start code of 0 does not yet show that the core accepts connections, so the system
        // route waits for the SOCKS port to answer.
        const bool answered = co_await waitForCorePort(m_socksPort);
        if (superseded())
            co_return false;
        if (answered) {
            // Kept for recoverFromCrash, which reconnects to this node.
            m_currentNode = node;
            m_recoveryAttempts = 0;
            m_lastUploadBytes = 0;
            m_lastDownloadBytes = 0;
            // With no earlier sample, the first rate query only sets a baseline and does not
            // compare against the previous session.
            m_lastSampleMs.reset();
            m_totals = {};
            // The timer runs while the route is still being set; onHealthTick ignores ticks until
            // m_connected is true.
            startHealthTimer();
            co_await m_systemRoute->setSystemRoute(true, m_socksPort);
            if (m_httpPortListener)
                m_httpPortListener(m_httpPort);
            m_tunnelMode = TunnelMode::systemProxy;
            // Set only after the route is in place, and before publish, so a listener that asks
            // back already sees the connected state.
            m_connected = true;
            publish(true);
            co_return true;
        }

        // The core did start here, so it has to be stopped. The system route has not been switched
        // on yet and needs no undoing.
        m_bindings.stop();
        reportCoreFailure(QStringLiteral("health_check_failed"),
                          QStringLiteral("Core health check failed on port %1 after 10s. Protocol: %2, Address: %3")
                              .arg(m_socksPort)
                              .arg(node.protocol, nodeAddress(node)));
        m_lastError = kHealthCheckFailedText;
        co_return false;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }

    // A failure after the core may have started: nothing of this attempt may
    // stay behind (watchdog, node, system proxy, a running core).
    cancelHealthTimer();
    m_currentNode.reset();
    if (m_bindings.isLoaded()) {
        // Route and core are undone in separate try blocks, so a failure in one does not skip the
        // other or the error text below.
        try {
            co_await m_systemRoute->setSystemRoute(false, m_socksPort);
        } catch (...) {
        }
        try {
            if (m_bindings.isCoreRunning())
                m_bindings.stop();
        } catch (...) {
        }
    }
    m_tunnelMode = TunnelMode::systemProxy;
    m_lastError = kConnectFailedPrefix + failure;
    co_return false;
}

// Order matters here. The watchdog goes first, so that it does not take the stop for a crash. The
// totals are read while m_connected is still true, and the route is withdrawn before the core
// closes its port. m_totals is not cleared, so the final counts can still be read until the next
// successful connect.
QCoro::Task<bool> RustCore::stopSession()
{
    try {
        cancelHealthTimer();
        // The last bytes of the session, before the counters go with the core.
        trafficTotals();
        co_await m_systemRoute->setSystemRoute(false, m_socksPort);
        if (m_runtimeReady && m_bindings.isLoaded())
            m_bindings.stop();
        // Reached only when the steps above did not throw; otherwise the method answers false and
        // m_connected keeps its value.
        m_connected = false;
        publish(false);
        m_currentNode.reset();
        m_recoveryAttempts = 0;
        m_lastUploadBytes = 0;
        m_lastDownloadBytes = 0;
        m_lastSampleMs.reset();
        m_tunnelMode = TunnelMode::systemProxy;
        co_return true;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> RustCore::waitForCorePort(int port)
{
    for (int attempt = 1; attempt <= kPortProbeAttempts; ++attempt) {
        // The probe blocks until it connects or times out, so it runs on a worker thread and
        // leaves the calling thread free.
        const bool open = co_await QtConcurrent::run(probeLoopbackPort, port, kPortProbeTimeout);
        if (open)
            co_return true;
        // No pause follows the last attempt: n failed probes cost n - 1 intervals.
        if (attempt < kPortProbeAttempts)
            co_await platform::Clock::instance().sleep(kPortProbeInterval);
    }
    co_return false;
}

std::optional<QString> RustCore::skeinConfigFromCache() const
{
    if (!m_subscriptionSlot)
        return std::nullopt;
    const std::optional<util::Json> slot = m_subscriptionSlot();
    if (!slot || !slot->is_object())
        return std::nullopt;
    for (const char *key : kSkeinKeys) {
        const auto found = slot->find(key);
        // The first value that is not null decides. If it is blank text, the answer is none and
        // the later keys are not tried.
        if (found != slot->end() && !found->is_null())
            return normalizeSkeinConfig(*found);
    }
    return std::nullopt;
}

void RustCore::applySkeinSubscription()
{
    const std::optional<QString> config = skeinConfigFromCache();
    // Nothing is sent when there is no configuration or the loaded library lacks this feature.
    if (!config || !m_bindings.hasSkein())
        return;
    // A refusal is not reported: the core starts without it.
    if (m_bindings.skeinSubscribe(*config) == 0)
        m_bindings.skeinStatus();
}

void RustCore::reportCoreFailure(const QString &type, const QString &message)
{
    // Failed health checks are left out of the crash records; connectSession still shows them
    // through m_lastError.
    if (type == QLatin1String("health_check_failed") || !m_crashRecorder)
        return;
    const util::Json extra = {
        {"failure_type", util::toStd(type)},
        {"socks_port", m_socksPort},
        {"http_port", m_httpPort},
        {"engine", "rust_ffi"},
    };
    m_crashRecorder(QStringLiteral("rust_core_failure"), message, QString(), extra);
}

void RustCore::publish(bool connected) { Q_EMIT m_tunnelState.stateChanged(connected); }

TrafficRates RustCore::sampleTrafficRates()
{
    try {
        if (!m_connected || !m_bindings.isLoaded())
            return {};
        const qint64 nowMs = platform::Clock::instance().monotonicMs();
        const std::int64_t uploaded = m_bindings.uploadedBytes();
        const std::int64_t downloaded = m_bindings.downloadedBytes();
        // The first call after a connect has nothing to compare with: it stores the counters and
        // answers zero rates.
        if (!m_lastSampleMs) {
            m_lastUploadBytes = uploaded;
            m_lastDownloadBytes = downloaded;
            m_lastSampleMs = nowMs;
            return {};
        }
        const double seconds = static_cast<double>(nowMs - *m_lastSampleMs) / 1000.0;
        // Two calls within the same millisecond would divide by zero. The old baseline stays, so
        // those bytes count in the next sample.
        if (seconds <= 0)
            return {};
        constexpr double kBytesPerMB = 1024.0 * 1024.0;
        const auto rate = [&](std::int64_t now, std::int64_t before) {
            // For 3,145,728 more bytes in 1,500 ms this gives 3 MB / 1.5 s = 2.0. A counter that
            // went backwards gives 0 rather than a negative rate.
            return std::max(0.0, static_cast<double>(now - before) / seconds / kBytesPerMB);
        };
        const TrafficRates rates{rate(uploaded, m_lastUploadBytes), rate(downloaded, m_lastDownloadBytes)};
        m_lastUploadBytes = uploaded;
        m_lastDownloadBytes = downloaded;
        m_lastSampleMs = nowMs;
        return rates;
    } catch (...) {
        return {};
    }
}

TrafficTotals RustCore::trafficTotals()
{
    try {
        // Both counters are read before the assignment, so an exception from either one leaves the
        // previous pair whole.
        if (m_connected && m_bindings.isLoaded())
            m_totals = TrafficTotals{m_bindings.uploadedBytes(), m_bindings.downloadedBytes()};
    } catch (...) {
        // The last counts read stand.
    }
    return m_totals;
}

std::optional<QString> RustCore::queryAccessLog()
{
    // Answers none, rather than an empty text, when there is no running session to read from.
    if (!m_connected || !m_bindings.isLoaded())
        return std::nullopt;
    try {
        return m_bindings.readAccessLogText();
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<> RustCore::recoverDesktopProxy()
{
    // Taken once, so all steps use the same route even if setSystemRoute installs another during a
    // wait.
    SystemRoute &route = *m_systemRoute;
    bool restored = true;
    try {
        // The bool answer is not used; only an exception leads to the fallback. The flag is needed
        // because the fallback must co_await, which a catch block does not allow.
        co_await route.restoreSystemProxy(m_socksPort);
    } catch (...) {
        restored = false;
    }
    m_lastError.reset();
    if (restored)
        co_return;
    // The fallback's own failures reach the caller.
    const auto state = co_await route.loadProxyStateFile();
    co_await route.disableProxyFromState(state, m_socksPort);
    // Comes last: if disabling the proxy throws, the ownership record is still there.
    co_await route.clearProxyOwnership();
}

void RustCore::startHealthTimer()
{
    // Drops any earlier timer first, so that two watchdogs never run side by side.
    cancelHealthTimer();
    m_healthTimer = platform::Clock::instance().createTimer();
    QObject::connect(m_healthTimer.get(), &platform::Timer::timeout, [this] { onHealthTick(); });
    m_healthTimer->start(kHealthCheckInterval, true);
}

void RustCore::cancelHealthTimer()
{
    if (m_healthTimer)
        m_healthTimer->stop();
    m_healthTimer.reset();
}

void RustCore::onHealthTick()
{
    // Recovery waits across several ticks, and m_recovering keeps those ticks from starting a
    // second one.
    if (m_recovering || !m_connected || !m_bindings.isLoaded())
        return;
    try {
        if (m_bindings.isCoreRunning())
            return;
    } catch (...) {
        // A query that fails says nothing about the core's state, so it is not treated as a crash.
        return;
    }
    // Not awaited: the coroutine goes on by itself after this method returns, which is why it
    // carries the session number and checks that the object still exists.
    recoverFromCrash(m_session);
}

QCoro::Task<> RustCore::recoverFromCrash(std::uint64_t session)
{
    // Expires together with the core object. It has to be checked after each wait, before a member
    // is touched.
    const std::weak_ptr<int> alive = m_alive;
    m_recovering = true;
    ++m_recoveryAttempts;
    // Without a node there is nothing to reconnect to, so that case also gives up.
    if (m_recoveryAttempts > kMaxRecoveryAttempts || !m_currentNode) {
        co_await giveUpRecovery();
        if (!alive.expired())
            m_recovering = false;
        co_return;
    }
    co_await platform::Clock::instance().sleep(kRecoveryDelayStep * m_recoveryAttempts);
    if (alive.expired())
        co_return;
    if (session != m_session) {
        // The user connected or disconnected meanwhile: that session is theirs.
        m_recovering = false;
        co_return;
    }
    if (!m_currentNode) {
        // The node was cleared during the wait, so this second call takes the give-up branch.
        co_await recoverFromCrash(session);
        co_return;
    }
    // Copied because connectSession may stop the old session first, and stopSession clears
    // m_currentNode.
    const ProxyNode node = *m_currentNode;
    co_await connectSession(node, m_routeMode);
    if (!alive.expired())
        m_recovering = false;
}

QCoro::Task<> RustCore::giveUpRecovery()
{
    // Withdrawn first, so that the system no longer points at a port where nothing listens.
    co_await m_systemRoute->setSystemRoute(false, m_socksPort);
    m_recoveryAttempts = 0;
    m_currentNode.reset();
    // Changed before publish, so that a listener reading isConnected gets the same answer as the
    // signal.
    m_connected = false;
    publish(false);
    cancelHealthTimer();
    m_tunnelMode = TunnelMode::systemProxy;
}

} // namespace solvane::engine
