#pragma once

#include "panel/middleware_node.h"
#include "platform/clock.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace solvane::panel {

// Bookkeeping of the API domains that the airport configuration lists: each is
// tested, a sticky best domain is kept while it stays healthy, and the result
// is kept in the plain preferences. Its diagnostics are debug-only.
class ApiDomainManager : public QObject {
    Q_OBJECT
public:
    static constexpr QLatin1String kNodesPreference{"api_domain_nodes"};
    static constexpr QLatin1String kStickyPreference{"api_domain_sticky"};
    static constexpr std::chrono::milliseconds kTestLimit{8'000};
    static constexpr std::chrono::milliseconds kRecheckPeriod{600'000};

    using QObject::QObject;
    ~ApiDomainManager() override;

    static ApiDomainManager &instance();

    // Starts the bookkeeping with the configuration's domains: stored state,
    // tests, the choice, the periodic re-test. An empty list does nothing.
    QCoro::Task<> initDomains(QStringList domains);
    // Takes a new list without testing it.
    void updateDomains(const QStringList &domains);

    QList<ApiDomainNode> nodes() const { return m_nodes; }
    std::optional<QString> stickyDomain() const { return m_sticky; }

    static QString normalizeDomainUrl(const QString &text);
    QCoro::Task<> testAllDomains();
    QCoro::Task<> testDomain(QString domain);
    void selectBestDomain();
    void saveDomainState();
    void restoreStickyDomain();
    void loadCachedDomainNodes();
    void startDomainRecheck();

private:
    ApiDomainNode *findNode(const QString &domain);
    void markDomainFailed(ApiDomainNode &node, const QString &reason);
    void mergeDomains(const QStringList &domains);
    QCoro::Task<> runRecheck();

    QList<ApiDomainNode> m_nodes;
    std::optional<QString> m_sticky;
    std::unique_ptr<platform::Timer> m_recheckTimer;
};

inline ApiDomainManager &apiDomainManager() { return ApiDomainManager::instance(); }

} // namespace solvane::panel
