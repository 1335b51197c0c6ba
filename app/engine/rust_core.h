#pragma once

#include "engine/loopback_ports.h"
#include "engine/proxy_node.h"
#include "engine/route_mode.h"
#include "engine/rust_ffi_bindings.h"
#include "engine/system_route.h"
#include "engine/tunnel_mode.h"
#include "util/json.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace solvane::platform {
class Timer;
}

namespace solvane::engine {

// Traffic through the core in MB/s since the previous sample.
struct TrafficRates {
    double uploadMBps = 0.0;
    double downloadMBps = 0.0;
};

// Bytes the core carried, as its own counters tell them.
struct TrafficTotals {
    std::int64_t uploadedBytes = 0;
    std::int64_t downloadedBytes = 0;

    bool operator==(const TrafficTotals &) const = default;
};

// Connection states as they happen: true after each successful connect,
// false after each disconnect and after a crash recovery gives up.
class TunnelStateStream : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void stateChanged(bool connected);
};

// Runs the native core for one node at a time: starts it on free loopback
// ports, waits until it answers, points the system proxy at it, watches it and
// restarts it after a crash, samples its traffic, and stops it again. Fails by
// answering false and leaving a text in lastError.
class RustCore {
public:
    static constexpr int kFirstSocksPort = kFirstLocalPort;
    static constexpr int kDefaultHttpPort = kFirstLocalPort + 1;
    static constexpr int kPortProbeAttempts = 20;
    static constexpr std::chrono::milliseconds kPortProbeTimeout{500};
    static constexpr std::chrono::milliseconds kPortProbeInterval{500};
    static constexpr std::chrono::milliseconds kHealthCheckInterval{30'000};
    static constexpr int kMaxRecoveryAttempts = 3;
    // A recovery waits this long times its attempt number before restarting.
    static constexpr std::chrono::milliseconds kRecoveryDelayStep{1'000};

    // Writes a crash record (crash type, message, stack trace, extra map);
    // none are written until start-up installs the recorder.
    using CrashRecorder = std::function<void(const QString &crashType, const QString &message,
                                             const QString &stackTrace, const util::Json &extra)>;
    // The subscription-information slot of the panel cache as a JSON object
    // (a subscription record as {"skein": its configuration}); none when empty.
    using SubscriptionSlotReader = std::function<std::optional<util::Json>()>;
    // Told the local HTTP proxy port after every successful connect.
    using HttpPortListener = std::function<void(int port)>;

    static RustCore &instance();

    explicit RustCore(RustFfiBindings &bindings);
    ~RustCore();

    RustCore(const RustCore &) = delete;
    RustCore &operator=(const RustCore &) = delete;

    // Never throws; false with lastError set on failure.
    QCoro::Task<bool> connect(ProxyNode node, RouteMode routeMode);
    QCoro::Task<bool> disconnect();

    // Loads the library and prepares the core's runtime once per process;
    // false (with lastError set) when either fails.
    bool ensureCoreReady();

    // (0, 0) for the first sample after a connect and whenever not connected.
    TrafficRates sampleTrafficRates();
    // What the core of the current connection carried since it started; after
    // a disconnect, what it had carried when it was stopped. A new connect
    // counts from zero again.
    TrafficTotals trafficTotals();
    std::optional<QString> queryAccessLog();
    // Puts back a system proxy left owned by an earlier run.
    QCoro::Task<> recoverDesktopProxy();

    bool isConnected() const { return m_connected; }
    bool isRuntimeReady() const { return m_runtimeReady; }
    RouteMode routeMode() const { return m_routeMode; }
    TunnelMode tunnelMode() const { return m_tunnelMode; }
    int socksPort() const { return m_socksPort; }
    int httpPort() const { return m_httpPort; }
    const std::optional<ProxyNode> &currentNode() const { return m_currentNode; }
    std::optional<QString> coreLogPath() const { return m_coreLogPath; }
    std::optional<QString> lastError() const { return m_lastError; }
    void setLastError(std::optional<QString> error) { m_lastError = std::move(error); }
    RustFfiBindings &bindings() { return m_bindings; }
    TunnelStateStream &tunnelState() { return m_tunnelState; }

    void setCrashRecorder(CrashRecorder recorder) { m_crashRecorder = std::move(recorder); }
    void setSubscriptionSlotReader(SubscriptionSlotReader reader) { m_subscriptionSlot = std::move(reader); }
    void setHttpPortListener(HttpPortListener listener) { m_httpPortListener = std::move(listener); }
    // The system proxy the core takes over (not owned); until start-up installs
    // the desktop's, a route that changes nothing.
    void setSystemRoute(SystemRoute *route);

private:
    QCoro::Task<bool> connectSession(ProxyNode node, RouteMode routeMode);
    QCoro::Task<bool> stopSession();
    QCoro::Task<bool> waitForCorePort(int port);
    void applySkeinSubscription();
    std::optional<QString> skeinConfigFromCache() const;
    void reportCoreFailure(const QString &type, const QString &message);
    void publish(bool connected);

    void startHealthTimer();
    void cancelHealthTimer();
    void onHealthTick();
    QCoro::Task<> recoverFromCrash(std::uint64_t session);
    QCoro::Task<> giveUpRecovery();

    RustFfiBindings &m_bindings;
    TunnelStateStream m_tunnelState;
    CrashRecorder m_crashRecorder;
    SubscriptionSlotReader m_subscriptionSlot;
    HttpPortListener m_httpPortListener;
    SystemRoute *m_systemRoute;

    bool m_connected = false;
    bool m_runtimeReady = false;
    RouteMode m_routeMode = RouteMode::rule;
    TunnelMode m_tunnelMode = TunnelMode::systemProxy;
    int m_socksPort = kFirstSocksPort;
    int m_httpPort = kDefaultHttpPort;
    std::int64_t m_lastUploadBytes = 0;
    std::int64_t m_lastDownloadBytes = 0;
    std::optional<qint64> m_lastSampleMs;
    TrafficTotals m_totals;
    std::optional<ProxyNode> m_currentNode;
    int m_recoveryAttempts = 0;
    bool m_recovering = false;
    // Bumped by every connect and disconnect the user asks for; a crash
    // recovery acts only while it still names the session it was started for.
    std::uint64_t m_session = 0;
    std::unique_ptr<platform::Timer> m_healthTimer;
    std::optional<QString> m_coreLogPath;
    std::optional<QString> m_lastError;
    // Detached recoveries check it after every wait, in case this object is gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// A Skein configuration value as the core takes it: a text trimmed (none when
// empty), anything else as its JSON text (none for null or when it cannot be
// encoded).
std::optional<QString> normalizeSkeinConfig(const util::Json &value);

} // namespace solvane::engine
