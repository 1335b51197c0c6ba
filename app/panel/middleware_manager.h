#pragma once

#include "panel/middleware_endpoints.h"
#include "panel/middleware_node.h"
#include "platform/clock.h"
#include "util/json.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace solvane::panel {

// The built-in entry points of a build: the default API base URL and further
// origins kept as one text separated by ",".
struct MiddlewareEntryPoints {
    QString defaultApiBaseUrl = QString::fromLatin1(BuiltInEndpoints::kDefaultApiBaseUrl);
    QString fallbackOrigins = QString::fromLatin1(BuiltInEndpoints::kFallbackOrigins);
};

// The middleware entry points that carry every encrypted query: the known
// nodes (in insertion order, kept in the secure storage), their health measured
// in the background, the current (fastest healthy) node, and the successes and
// failures the query client reports. It learns new entry points from an
// address-list URL and from the `mw.addresses` action. Its diagnostics are
// debug-only.
//
// Learned addresses must be https URLs (http only for a loopback host), and at
// most kMaxNodes nodes are kept besides the built-in default.
class MiddlewareManager : public QObject, public MiddlewareEndpoints {
    Q_OBJECT
public:
    static constexpr const char *kHealthPath = "/api/v2/health";
    static constexpr std::chrono::milliseconds kHealthCheckLimit{10'000};
    static constexpr std::chrono::milliseconds kAddressFetchLimit{10'000};
    static constexpr std::chrono::milliseconds kHealthPeriod{300'000};
    static constexpr std::chrono::milliseconds kAddressRefreshPeriod{3'600'000};
    static constexpr qsizetype kMaxNodes = 64;

    explicit MiddlewareManager(MiddlewareEntryPoints entryPoints = {}, QObject *parent = nullptr);
    ~MiddlewareManager() override;

    // The process-wide manager (the query client's entry points).
    static MiddlewareManager &instance();
    // Installs a manager (not owned) in its place; nullptr restores it (tests).
    static void setInstance(MiddlewareManager *manager);
    // The query client's view of instance(); installed as MiddlewareEndpoints
    // when the library loads.
    static MiddlewareEndpoints &endpoints();

    // Once: stored nodes, the default node, then the deferred measurement.
    void initMiddleware() override;
    bool isInitialized() const { return m_initialized; }

    QString defaultApiBaseUrl() const override;
    QString currentMiddlewareUrl() const override;
    QStringList healthyNodeUrls() const override;
    QStringList unhealthyNodeUrls() const override;
    QStringList defaultMiddlewareUrls() const override;
    QList<MiddlewareNode> middlewareNodesSnapshot() const { return m_nodes; }

    void markNodeSuccess(const QString &url) override;
    void markNodeFailure(const QString &url) override;

    // Trims and drops trailing "/"; false when the URL is refused or known.
    bool addMiddlewareNode(const QString &url);
    void addDefaultNode();
    // {"addresses": [...], "oss_url": "..."} or a bare list of addresses.
    void applyAddressResponse(const util::Json &data);

    QCoro::Task<> fetchAddressesFromOss();
    QCoro::Task<> fetchAddressesFromMiddleware();
    QCoro::Task<> checkAllNodeLatencies();
    QCoro::Task<> checkNodeLatency(QString url);
    void selectFastestNode();
    void saveMiddlewareNodes();
    void loadMiddlewareNodes();
    void scheduleDeferredNetworkInit();
    void startMiddlewareTimers();

    // An https URL with a host, or an http URL of a loopback host.
    static bool isAcceptableNodeUrl(const QString &url);
    static QString normalizeNodeUrl(const QString &url);

private:
    MiddlewareNode *findNode(const QString &url);
    void recordNodeFailure(MiddlewareNode &node);
    QCoro::Task<> runDeferredNetworkInit();
    QCoro::Task<> runAddressRefresh();
    static QDateTime now();

    MiddlewareEntryPoints m_entryPoints;
    QList<MiddlewareNode> m_nodes;
    std::optional<QString> m_currentUrl;
    std::unique_ptr<platform::Timer> m_deferredTimer;
    std::unique_ptr<platform::Timer> m_healthTimer;
    std::unique_ptr<platform::Timer> m_addressTimer;
    bool m_initialized = false;
};

// The process-wide manager's operations.
QString currentMiddlewareUrl();
QStringList defaultMiddlewareUrls();

} // namespace solvane::panel
