/*
 * Keeps a list of middleware nodes, measures how fast each answers its health path, and picks the
 * current one from those results. initMiddleware starts the cycle: it loads stored nodes, adds the
 * default and schedules the network work, which fetches addresses, measures the nodes and then
 * starts the periodic timers. Health checks and query reports change the same node records, and a
 * reported failure of the current node triggers a new choice. The coroutines can outlive the
 * object, so they hold a QPointer and test it after suspending, before they touch members.
 */
#include "panel/middleware_manager.h"

#include "net/http_time_limit.h"
#include "net/local_host.h"
#include "net/resilient_http_client.h"
#include "panel/action_client.h"
#include "panel/airport_service.h"
#include "panel/node_ranking.h"
#include "security/secure_keys.h"
#include "security/secure_storage.h"
#include "util/logger.h"

#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace solvane::panel {
namespace {

const QString kMiddlewareManagerTag = QStringLiteral("MiddlewareManager");

// Forwards the query client's view of the entry points to the process-wide
// manager, created on first use rather than when the library loads.
class ProcessWideEndpoints : public MiddlewareEndpoints {
public:
    QString defaultApiBaseUrl() const override { return manager().defaultApiBaseUrl(); }
    QString currentMiddlewareUrl() const override { return manager().currentMiddlewareUrl(); }
    QStringList healthyNodeUrls() const override { return manager().healthyNodeUrls(); }
    QStringList unhealthyNodeUrls() const override { return manager().unhealthyNodeUrls(); }
    QStringList defaultMiddlewareUrls() const override { return manager().defaultMiddlewareUrls(); }
    void initMiddleware() override { manager().initMiddleware(); }
    void markNodeSuccess(const QString &url) override { manager().markNodeSuccess(url); }
    void markNodeFailure(const QString &url) override { manager().markNodeFailure(url); }

private:
    // Looking the manager up on every call lets setInstance take effect without installing the
    // endpoints again.
    static MiddlewareManager &manager() { return MiddlewareManager::instance(); }
};

// The query client reaches the entry points through MiddlewareEndpoints; the
// manager is what answers there from the start.
[[maybe_unused]] const bool kEndpointsInstalled = [] {
    // endpoints() builds only the small forwarder, so no manager is created during static
    // initialisation; the first forwarded call does that.
    MiddlewareEndpoints::setInstance(&MiddlewareManager::endpoints());
    return true;
}();

MiddlewareManager *&installedManager()
{
    static MiddlewareManager *manager = nullptr;
    return manager;
}

} // namespace

MiddlewareManager::MiddlewareManager(MiddlewareEntryPoints entryPoints, QObject *parent)
    : QObject(parent)
    , m_entryPoints(std::move(entryPoints))
{
}

MiddlewareManager::~MiddlewareManager() = default;

MiddlewareManager &MiddlewareManager::instance()
{
    if (installedManager())
        return *installedManager();
    static MiddlewareManager *manager = new MiddlewareManager; // lives for the whole run
    return *manager;
}

void MiddlewareManager::setInstance(MiddlewareManager *manager) { installedManager() = manager; }

MiddlewareEndpoints &MiddlewareManager::endpoints()
{
    static ProcessWideEndpoints endpoints;
    return endpoints;
}

QDateTime MiddlewareManager::now() { return QDateTime::fromMSecsSinceEpoch(platform::Clock::instance().nowMs()); }

void MiddlewareManager::initMiddleware()
{
    if (m_initialized)
        return;
    security::SecureStorage::instance().initSecureStorage();
    // Stored nodes go in first so that a stored default keeps its measured latency and fail count;
    // addDefaultNode then finds it and adds nothing.
    loadMiddlewareNodes();
    addDefaultNode();
    m_initialized = true;
    scheduleDeferredNetworkInit();
}

QString MiddlewareManager::defaultApiBaseUrl() const { return m_entryPoints.defaultApiBaseUrl.trimmed(); }

// Without a chosen node, as before the first measurement or when none qualifies, queries go to the
// default URL.
QString MiddlewareManager::currentMiddlewareUrl() const { return m_currentUrl.value_or(defaultApiBaseUrl()); }

QStringList MiddlewareManager::healthyNodeUrls() const
{
    QStringList urls;
    for (const MiddlewareNode &node : m_nodes) {
        if (node.healthy)
            urls << node.url;
    }
    return urls;
}

QStringList MiddlewareManager::unhealthyNodeUrls() const
{
    QStringList urls;
    for (const MiddlewareNode &node : m_nodes) {
        if (!node.healthy)
            urls << node.url;
    }
    return urls;
}

QStringList MiddlewareManager::defaultMiddlewareUrls() const
{
    QStringList urls{defaultApiBaseUrl()};
    for (const QString &origin : m_entryPoints.fallbackOrigins.split(QLatin1Char(','))) {
        if (!origin.trimmed().isEmpty())
            urls << origin.trimmed();
    }
    urls.removeAll(QString());
    return urls;
}

// Matches the text exactly, so "host/" does not find a node kept as "host". The pointer refers
// into m_nodes and must not be kept across an append or a co_await, after which the list may have
// changed.
MiddlewareNode *MiddlewareManager::findNode(const QString &url)
{
    const auto it = std::find_if(m_nodes.begin(), m_nodes.end(), [&](const MiddlewareNode &node) { return node.url == url; });
    return it == m_nodes.end() ? nullptr : &*it;
}

// Resetting the count makes failures add up only when consecutive. Latency stays as it was: a node
// that had gone unhealthy holds -1 and, though healthy again, is not rankable until a health check
// measures it.
void MiddlewareManager::markNodeSuccess(const QString &url)
{
    if (MiddlewareNode *node = findNode(url)) {
        node->failCount = 0;
        node->healthy = true;
    }
}

void MiddlewareManager::markNodeFailure(const QString &url)
{
    MiddlewareNode *node = findNode(url);
    if (!node)
        return;
    recordNodeFailure(*node);
    // Only a failure of the current node calls for a new choice here. After one or two failures
    // the node keeps its health and latency and stays rankable, so it can be chosen again; the
    // third takes it out of the ranking.
    if (m_currentUrl == url)
        selectFastestNode();
}

// Health checks and query reports both come through here, so two failed queries and one failed
// check in a row add up to three.
void MiddlewareManager::recordNodeFailure(MiddlewareNode &node)
{
    node.recordFailure(now());
    util::logDebug(kMiddlewareManagerTag, QStringLiteral("Node %1 failed (%2 in a row)").arg(node.url).arg(node.failCount));
}

QString MiddlewareManager::normalizeNodeUrl(const QString &url)
{
    QString normalized = url.trimmed();
    while (normalized.endsWith(QLatin1Char('/')))
        normalized.chop(1);
    return normalized;
}

bool MiddlewareManager::isAcceptableNodeUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty() || !parsed.userInfo().isEmpty())
        return false;
    return net::LocalHost::isSecureWebAddress(parsed);
}

bool MiddlewareManager::addMiddlewareNode(const QString &url)
{
    const QString normalized = normalizeNodeUrl(url);
    // The lookup uses the normalized text, so a known address with an added slash is a duplicate.
    // With 64 nodes in the list, a further address is refused.
    if (findNode(normalized) || m_nodes.size() >= kMaxNodes || !isAcceptableNodeUrl(normalized))
        return false;
    MiddlewareNode node;
    node.url = normalized;
    m_nodes.append(node);
    return true;
}

void MiddlewareManager::addDefaultNode()
{
    // The built-in entry point is always known, whatever the cap says.
    const QString url = normalizeNodeUrl(defaultApiBaseUrl());
    // A default that was already stored is left as it is, with its measurements. After 64 other
    // stored nodes it becomes the 65th.
    if (url.isEmpty() || findNode(url))
        return;
    MiddlewareNode node;
    node.url = url;
    m_nodes.append(node);
}

void MiddlewareManager::applyAddressResponse(const util::Json &data)
{
    const util::Json *addresses = nullptr;
    if (data.is_array()) {
        addresses = &data;
    } else if (data.is_object()) {
        const auto list = data.find("addresses");
        if (list != data.end() && list->is_array())
            addresses = &*list;
        const std::optional<QString> ossUrl = util::jsonString(data, "oss_url");
        // This URL is kept for later runs of fetchAddressesFromOss, which read it from the
        // storage. It is only trimmed, since it is requested as it stands and no path is appended
        // to it. A failed write is logged and the addresses below are still applied.
        if (ossUrl && !ossUrl->isEmpty() && isAcceptableNodeUrl(ossUrl->trimmed())) {
            try {
                security::writeSecure(security::secure_keys::kMiddlewareOssUrl, ossUrl->trimmed());
            } catch (const std::exception &error) {
                util::logDebug(kMiddlewareManagerTag, QStringLiteral("Saving the address list URL failed: ") + QString::fromUtf8(error.what()));
            }
        }
    }
    if (!addresses)
        return;
    for (const util::Json &address : *addresses) {
        if (address.is_string())
            addMiddlewareNode(util::fromStd(address.get<std::string>()));
    }
}

QCoro::Task<> MiddlewareManager::fetchAddressesFromOss()
{
    QPointer<MiddlewareManager> self(this);
    try {
        const std::optional<QString> ossUrl = security::readSecure(security::secure_keys::kMiddlewareOssUrl);
        if (!ossUrl || ossUrl->trimmed().isEmpty() || !isAcceptableNodeUrl(ossUrl->trimmed()))
            co_return;
        const net::HttpHeaders headers{{QStringLiteral("Accept"), QStringLiteral("application/json")}};
        const std::optional<net::HttpResult> result =
            co_await net::awaitWithin(net::httpGet(ossUrl->trimmed(), headers), kAddressFetchLimit);
        // result is empty when the time limit ran out. Nodes learned here are not saved at once:
        // the deferred start saves them after measuring, and the hourly refresh after mw.addresses
        // succeeds.
        if (!self || !result || result->status != 200)
            co_return;
        if (const std::optional<util::Json> data = util::parseJson(result->body))
            applyAddressResponse(*data);
    } catch (const std::exception &error) {
        util::logDebug(kMiddlewareManagerTag, QStringLiteral("Address list fetch failed: ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> MiddlewareManager::fetchAddressesFromMiddleware()
{
    QPointer<MiddlewareManager> self(this);
    try {
        const util::Json params{{"airport_id", util::toStd(airportService().airportId())}};
        const util::Json data = co_await callAction(QStringLiteral("mw.addresses"), params);
        if (!self)
            co_return;
        applyAddressResponse(data);
        saveMiddlewareNodes();
    } catch (const std::exception &error) {
        util::logDebug(kMiddlewareManagerTag, QStringLiteral("mw.addresses failed: ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> MiddlewareManager::checkAllNodeLatencies()
{
    if (m_nodes.isEmpty())
        co_return;
    QPointer<MiddlewareManager> self(this);
    QStringList urls;
    for (const MiddlewareNode &node : std::as_const(m_nodes))
        urls << node.url;
    // QCoro tasks start running when called, so the checks overlap and the loop below only waits
    // for them: checks of 2, 3 and 5 seconds take about 5 together, not 10. Choosing and saving
    // wait until every result is in.
    std::vector<QCoro::Task<>> checks;
    for (const QString &url : urls)
        checks.push_back(checkNodeLatency(url));
    for (QCoro::Task<> &check : checks)
        co_await std::move(check);
    if (!self)
        co_return;
    selectFastestNode();
    saveMiddlewareNodes();
}

QCoro::Task<> MiddlewareManager::checkNodeLatency(QString url)
{
    QPointer<MiddlewareManager> self(this);
    const qint64 startedMs = platform::Clock::instance().monotonicMs();
    bool healthy = false;
    try {
        const net::HttpHeaders headers{{QStringLiteral("X-Airport-ID"), airportService().airportId()}};
        const std::optional<net::HttpResult> result =
            co_await net::awaitWithin(net::httpGet(url + QLatin1String(kHealthPath), headers), kHealthCheckLimit);
        // A timeout is thrown so that it joins network errors in the handler; healthy stays false
        // and the check counts as a failure.
        if (!result)
            throw std::runtime_error("Health check timeout");
        healthy = result->status == 200;
    } catch (const std::exception &error) {
        if (self)
            util::logDebug(kMiddlewareManagerTag, QStringLiteral("Health check of %1 failed: %2").arg(url, QString::fromUtf8(error.what())));
    }
    if (!self)
        co_return;
    // The node is looked up only now, since a pointer taken before the wait could dangle once the
    // list grew.
    MiddlewareNode *node = findNode(url);
    if (!node)
        co_return;
    if (healthy) {
        // An answer within the first millisecond is still a measured answer.
        const qint64 latency = std::max<qint64>(1, platform::Clock::instance().monotonicMs() - startedMs);
        // The lower bound of 1 matters because isRankable needs a latency above 0.
        node->recordSuccess(latency, now());
    } else {
        recordNodeFailure(*node);
    }
}

void MiddlewareManager::selectFastestNode()
{
    const std::optional<qsizetype> index = fastestNodeIndex(m_nodes);
    m_currentUrl = index ? std::optional<QString>(m_nodes[*index].url) : std::nullopt;
    util::logDebug(kMiddlewareManagerTag, QStringLiteral("Current node: ") + m_currentUrl.value_or(QStringLiteral("none")));
}

void MiddlewareManager::saveMiddlewareNodes()
{
    util::Json list = util::Json::array();
    for (const MiddlewareNode &node : m_nodes)
        list.push_back(node.toJson());
    try {
        security::writeSecure(security::secure_keys::kMiddlewareNodes, util::dumpJson(list));
    } catch (const std::exception &error) {
        util::logDebug(kMiddlewareManagerTag, QStringLiteral("Saving nodes failed: ") + QString::fromUtf8(error.what()));
    }
}

void MiddlewareManager::loadMiddlewareNodes()
{
    try {
        const std::optional<QString> stored = security::readSecure(security::secure_keys::kMiddlewareNodes);
        if (!stored || stored->isEmpty())
            return;
        const std::optional<util::Json> list = util::parseJson(*stored);
        if (!list || !list->is_array())
            throw std::runtime_error("stored nodes are not a JSON list");
        for (const util::Json &item : *list) {
            // fromJson throws on a record without a URL or with a field of the wrong type, which
            // ends the loading; nodes appended before it stay. With a bad third record, the first
            // two are kept.
            MiddlewareNode node = MiddlewareNode::fromJson(item);
            node.url = normalizeNodeUrl(node.url);
            // Stored entries pass the same checks as learned ones, so a stricter rule also drops
            // entries saved earlier.
            if (!findNode(node.url) && m_nodes.size() < kMaxNodes && isAcceptableNodeUrl(node.url))
                m_nodes.append(node);
        }
    } catch (const std::exception &error) {
        util::logDebug(kMiddlewareManagerTag, QStringLiteral("Loading nodes stopped: ") + QString::fromUtf8(error.what()));
    }
}

void MiddlewareManager::scheduleDeferredNetworkInit()
{
    m_deferredTimer = platform::Clock::instance().createTimer();
    connect(m_deferredTimer.get(), &platform::Timer::timeout, this, [this] {
        [[maybe_unused]] auto detached = runDeferredNetworkInit();
    });
    // The zero delay lets initMiddleware return before the network work begins.
    m_deferredTimer->start(std::chrono::milliseconds(0), false);
}

QCoro::Task<> MiddlewareManager::runDeferredNetworkInit()
{
    QPointer<MiddlewareManager> self(this);
    co_await fetchAddressesFromOss();
    if (!self)
        co_return;
    // Fetching first lets newly learned nodes take part in the first measurement. The timers start
    // after it, so the first periodic check comes five minutes after this one ends.
    co_await checkAllNodeLatencies();
    if (self)
        startMiddlewareTimers();
}

void MiddlewareManager::startMiddlewareTimers()
{
    m_healthTimer = platform::Clock::instance().createTimer();
    connect(m_healthTimer.get(), &platform::Timer::timeout, this, [this] {
        [[maybe_unused]] auto detached = checkAllNodeLatencies();
    });
    m_healthTimer->start(kHealthPeriod, true);

    m_addressTimer = platform::Clock::instance().createTimer();
    connect(m_addressTimer.get(), &platform::Timer::timeout, this, [this] {
        [[maybe_unused]] auto detached = runAddressRefresh();
    });
    m_addressTimer->start(kAddressRefreshPeriod, true);
}

QCoro::Task<> MiddlewareManager::runAddressRefresh()
{
    QPointer<MiddlewareManager> self(this);
    co_await fetchAddressesFromOss();
    // The fetch handles its own errors, so a failure of the first source does not keep the second
    // from being asked.
    if (self)
        co_await fetchAddressesFromMiddleware();
}

QString currentMiddlewareUrl() { return MiddlewareManager::instance().currentMiddlewareUrl(); }
QStringList defaultMiddlewareUrls() { return MiddlewareManager::instance().defaultMiddlewareUrls(); }

} // namespace solvane::panel
