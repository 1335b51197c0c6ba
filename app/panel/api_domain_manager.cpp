/*
 * Keeps a list of API domains with their test records and picks one sticky domain from it. A run
 * loads the stored records, merges the configuration's list into them, restores the stored choice,
 * tests each domain over HTTP, then chooses and saves; a timer later repeats the test, choice and
 * save steps. The steps share m_nodes and m_sticky, and a domain's normalized URL is the key that
 * ties a node, the sticky choice and the stored state together.
 */
#include "panel/api_domain_manager.h"

#include "net/http_time_limit.h"
#include "net/resilient_http_client.h"
#include "panel/node_ranking.h"
#include "platform/preferences_store.h"
#include "util/logger.h"

#include <QPointer>

#include <algorithm>
#include <vector>

namespace solvane::panel {
namespace {

const QString kApiDomainManagerTag = QStringLiteral("ApiDomainManager");

// Wall-clock time for the node records, which are stored between runs; test durations use the
// monotonic clock instead, so a clock change can't distort them.
QDateTime now() { return QDateTime::fromMSecsSinceEpoch(platform::Clock::instance().nowMs()); }

} // namespace

ApiDomainManager::~ApiDomainManager() = default;

ApiDomainManager &ApiDomainManager::instance()
{
    static ApiDomainManager *manager = new ApiDomainManager; // lives for the whole run
    return *manager;
}

QString ApiDomainManager::normalizeDomainUrl(const QString &text)
{
    QString url = text.trimmed();
    if (!url.startsWith(QLatin1String("http://")) && !url.startsWith(QLatin1String("https://")))
        url.prepend(QLatin1String("https://"));
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

ApiDomainNode *ApiDomainManager::findNode(const QString &domain)
{
    const auto it = std::find_if(m_nodes.begin(), m_nodes.end(), [&](const ApiDomainNode &node) { return node.domain == domain; });
    return it == m_nodes.end() ? nullptr : &*it;
}

QCoro::Task<> ApiDomainManager::initDomains(QStringList domains)
{
    if (domains.isEmpty())
        co_return;
    // The manager may be destroyed while the tests are awaited, so members are touched again only
    // after this pointer is checked.
    QPointer<ApiDomainManager> self(this);
    // Stored nodes come first so that the merge keeps their history, and the sticky domain comes
    // last because it is accepted only if its node survived the merge.
    loadCachedDomainNodes();
    mergeDomains(domains);
    restoreStickyDomain();
    co_await testAllDomains();
    if (!self)
        co_return;
    selectBestDomain();
    saveDomainState();
    startDomainRecheck();
}

void ApiDomainManager::updateDomains(const QStringList &domains)
{
    if (domains.isEmpty())
        return;
    mergeDomains(domains);
    saveDomainState();
}

// Makes m_nodes match the list while keeping the records of domains that stay: with A and B held
// and B and C given, B keeps its history, C starts blank and A is dropped. A sticky choice whose
// node was dropped is cleared.
void ApiDomainManager::mergeDomains(const QStringList &domains)
{
    QStringList wanted;
    for (const QString &domain : domains) {
        const QString normalized = normalizeDomainUrl(domain);
        wanted << normalized;
        if (!findNode(normalized)) {
            ApiDomainNode node;
            node.domain = normalized;
            m_nodes.append(node);
        }
    }
    m_nodes.removeIf([&](const ApiDomainNode &node) { return !wanted.contains(node.domain); });
    if (m_sticky && !findNode(*m_sticky))
        m_sticky.reset();
}

void ApiDomainManager::loadCachedDomainNodes()
{
    try {
        const std::optional<QString> stored = platform::PreferencesStore::instance().getString(kNodesPreference);
        if (!stored || stored->isEmpty())
            return;
        const std::optional<util::Json> list = util::parseJson(*stored);
        // Thrown to reach the handler below, which only logs: unreadable stored state never stops
        // the start, and nodes appended before a bad item stay.
        if (!list || !list->is_array())
            throw std::runtime_error("stored domains are not a JSON list");
        for (const util::Json &item : *list) {
            const ApiDomainNode node = ApiDomainNode::fromJson(item);
            if (!findNode(node.domain))
                m_nodes.append(node);
        }
    } catch (const std::exception &error) {
        util::logDebug(kApiDomainManagerTag, QStringLiteral("Loading stored domains stopped: ") + QString::fromUtf8(error.what()));
    }
}

void ApiDomainManager::restoreStickyDomain()
{
    const std::optional<QString> sticky = platform::PreferencesStore::instance().getString(kStickyPreference);
    if (sticky && !sticky->isEmpty() && findNode(*sticky))
        m_sticky = *sticky;
}

QCoro::Task<> ApiDomainManager::testAllDomains()
{
    // The names are copied first because m_nodes may change while tests are suspended.
    QStringList domains;
    for (const ApiDomainNode &node : std::as_const(m_nodes))
        domains << node.domain;
    // QCoro tasks start when called, so all tests run side by side and the wait is about that of
    // the slowest one, not the sum.
    std::vector<QCoro::Task<>> tests;
    for (const QString &domain : domains)
        tests.push_back(testDomain(domain));
    for (QCoro::Task<> &test : tests)
        co_await std::move(test);
}

QCoro::Task<> ApiDomainManager::testDomain(QString domain)
{
    QPointer<ApiDomainManager> self(this);
    const qint64 startedMs = platform::Clock::instance().monotonicMs();
    std::optional<int> status;
    QString failure;
    try {
        const net::HttpHeaders headers{{QStringLiteral("Accept"), QStringLiteral("text/html,application/json")}};
        const std::optional<net::HttpResult> result =
            co_await net::awaitWithin(net::httpGet(domain + QLatin1Char('/'), headers), kTestLimit);
        if (result)
            status = result->status;
        else
            failure = QStringLiteral("Domain test timeout");
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    // Looked up only after the request, since a merge during the wait may have removed the node or
    // moved it in memory.
    ApiDomainNode *node = findNode(domain);
    if (!node)
        co_return;
    // An answer below 500 counts as reachable, so 404 is a success and 503 a failure. The latency
    // is at least 1 ms, even when the clock shows no difference.
    if (!status)
        markDomainFailed(*node, failure);
    else if (*status >= 500)
        markDomainFailed(*node, QStringLiteral("HTTP %1").arg(*status));
    else
        node->recordSuccess(std::max<qint64>(1, platform::Clock::instance().monotonicMs() - startedMs), now());
}

void ApiDomainManager::markDomainFailed(ApiDomainNode &node, const QString &reason)
{
    node.recordFailure(now());
    util::logDebug(kApiDomainManagerTag, QStringLiteral("Domain %1 failed: %2").arg(node.domain, reason));
}

void ApiDomainManager::selectBestDomain()
{
    // A rankable sticky domain stays even if another is now faster, which avoids switching on
    // small latency changes. Otherwise the fastest node takes over, or none when no node
    // qualifies.
    if (m_sticky) {
        if (const ApiDomainNode *sticky = findNode(*m_sticky); sticky && sticky->isRankable())
            return;
    }
    const std::optional<qsizetype> index = fastestNodeIndex(m_nodes);
    m_sticky = index ? std::optional<QString>(m_nodes[*index].domain) : std::nullopt;
}

void ApiDomainManager::saveDomainState()
{
    util::Json list = util::Json::array();
    for (const ApiDomainNode &node : std::as_const(m_nodes))
        list.push_back(node.toJson());
    try {
        platform::PreferencesStore &preferences = platform::PreferencesStore::instance();
        preferences.setString(kNodesPreference, util::dumpJson(list));
        if (m_sticky)
            preferences.setString(kStickyPreference, *m_sticky);
    } catch (const std::exception &error) {
        util::logDebug(kApiDomainManagerTag, QStringLiteral("Saving domain state failed: ") + QString::fromUtf8(error.what()));
    }
}

void ApiDomainManager::startDomainRecheck()
{
    // Assigning the new timer destroys the previous one, so repeated initialisation leaves a
    // single recheck running.
    m_recheckTimer = platform::Clock::instance().createTimer();
    connect(m_recheckTimer.get(), &platform::Timer::timeout, this, [this] {
        [[maybe_unused]] auto detached = runRecheck();
    });
    m_recheckTimer->start(kRecheckPeriod, true);
}

QCoro::Task<> ApiDomainManager::runRecheck()
{
    QPointer<ApiDomainManager> self(this);
    co_await testAllDomains();
    if (!self)
        co_return;
    selectBestDomain();
    saveDomainState();
}

} // namespace solvane::panel
