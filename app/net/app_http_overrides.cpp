#include "net/app_http_overrides.h"

#include "net/http_headers.h"
#include "net/http_time_limit.h"
#include "net/resilient_http_client.h"
#include "util/logger.h"

#include <QNetworkRequest>

namespace solvane::net {
namespace {

// Sends the application's User-Agent on every request that has none of its own.
class UserAgentNetworkAccessManager : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *outgoingData) override
    {
        if (request.hasRawHeader("User-Agent"))
            return QNetworkAccessManager::createRequest(operation, request, outgoingData);
        QNetworkRequest withAgent(request);
        withAgent.setRawHeader("User-Agent", kUserAgent);
        return QNetworkAccessManager::createRequest(operation, withAgent, outgoingData);
    }
};

std::unique_ptr<AppHttpOverrides> &installedOverrides()
{
    static std::unique_ptr<AppHttpOverrides> overrides;
    return overrides;
}

const QString kTag = QStringLiteral("HttpOverrides");

QCoro::Task<bool> createResilientClient()
{
    co_await ResilientHttpClient::instance().initHttpClient();
    co_return true;
}

} // namespace

QNetworkAccessManager *AppHttpOverrides::createHttpClient(QObject *parent) const
{
    auto *manager = new UserAgentNetworkAccessManager(parent);
    manager->setTransferTimeout(int(kConnectionTimeout.count()));
    return manager;
}

void AppHttpOverrides::install(std::unique_ptr<AppHttpOverrides> overrides)
{
    installedOverrides() = std::move(overrides);
}

const AppHttpOverrides *AppHttpOverrides::installed() { return installedOverrides().get(); }

QNetworkAccessManager *createPlatformHttpClient(QObject *parent)
{
    if (const AppHttpOverrides *overrides = AppHttpOverrides::installed())
        return overrides->createHttpClient(parent);
    return new QNetworkAccessManager(parent);
}

QCoro::Task<> initHttpOverrides()
{
    AppHttpOverrides::install(std::make_unique<AppHttpOverrides>());
    util::logLine(kTag, QStringLiteral("Global HTTP overrides initialized"));
    try {
        const std::optional<bool> created = co_await awaitWithin(createResilientClient(), kHttpClientInitLimit);
        if (created) {
            util::logLine(kTag, QStringLiteral("Resilient HTTP client initialized with custom DNS resolution"));
            co_return;
        }
        util::logLine(kTag, QStringLiteral("Failed to initialize resilient HTTP client: timed out"));
    } catch (const std::exception &error) {
        util::logLine(kTag, QStringLiteral("Failed to initialize resilient HTTP client: ") + QString::fromUtf8(error.what()));
    }
    util::logLine(kTag, QStringLiteral("Falling back to standard HTTP client"));
}

} // namespace solvane::net
