/*
 * Supplies network access managers that add a User-Agent and limit how long a connection may take.
 * initHttpOverrides installs the process-wide overrides and then starts the resilient client; from
 * the installation on, createPlatformHttpClient hands out the application's manager, before it a
 * plain one. Each request of such a manager passes through createRequest, which ties a
 * ConnectionDeadline to the reply.
 */
#include "net/app_http_overrides.h"

#include "net/http_headers.h"
#include "net/http_time_limit.h"
#include "net/resilient_http_client.h"
#include "platform/clock.h"
#include "util/logger.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace solvane::net {
namespace {

// Aborts a reply that has not reached its server within the limit. Once the
// request is out, the reply takes as long as it needs: Qt's transfer time-out
// would cut any download that pauses for the same time.
class ConnectionDeadline : public QObject {
public:
    // The reply is the parent, so the deadline and its timer go when the reply is destroyed.
    ConnectionDeadline(QNetworkReply *reply, std::chrono::milliseconds limit)
        : QObject(reply)
        , m_timer(platform::Clock::instance().createTimer())
    {
        connect(m_timer.get(), &platform::Timer::timeout, reply, &QNetworkReply::abort);
        // Whichever of the three signals comes first ends the wait. The finished signal covers
        // replies that fail before the request is out, and it also follows the abort itself.
        const auto reached = [this] { m_timer->stop(); };
        connect(reply, &QNetworkReply::requestSent, this, reached);
        connect(reply, &QNetworkReply::metaDataChanged, this, reached);
        connect(reply, &QNetworkReply::finished, this, reached);
        m_timer->start(limit, false);
    }

private:
    std::unique_ptr<platform::Timer> m_timer;
};

// Sends the application's User-Agent on every request that has none of its
// own, and gives each request the connection time-out.
class AppNetworkAccessManager : public QNetworkAccessManager {
public:
    AppNetworkAccessManager(std::chrono::milliseconds connectionTimeout, QObject *parent)
        : QNetworkAccessManager(parent)
        , m_connectionTimeout(connectionTimeout)
    {
    }

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *outgoingData) override
    {
        QNetworkReply *reply = nullptr;
        if (request.hasRawHeader("User-Agent")) {
            reply = QNetworkAccessManager::createRequest(operation, request, outgoingData);
        } else {
            // The request is const, so the header goes onto a copy.
            QNetworkRequest withAgent(request);
            withAgent.setRawHeader("User-Agent", kUserAgent);
            reply = QNetworkAccessManager::createRequest(operation, withAgent, outgoingData);
        }
        // A reply can be finished as soon as it is created, and then there is nothing left to
        // time. The pointer is not kept because the reply owns the deadline.
        if (!reply->isFinished())
            new ConnectionDeadline(reply, m_connectionTimeout);
        return reply;
    }

private:
    std::chrono::milliseconds m_connectionTimeout;
};

std::unique_ptr<AppHttpOverrides> &installedOverrides()
{
    static std::unique_ptr<AppHttpOverrides> overrides;
    return overrides;
}

const QString kTag = QStringLiteral("HttpOverrides");

// Gives the initialisation a result, so that the caller can tell a finished start from an empty
// optional, which stands for the time-out. Failures arrive as exceptions.
QCoro::Task<bool> createResilientClient()
{
    co_await ResilientHttpClient::instance().initHttpClient();
    co_return true;
}

} // namespace

QNetworkAccessManager *AppHttpOverrides::createHttpClient(QObject *parent) const
{
    return new AppNetworkAccessManager(kConnectionTimeout, parent);
}

void AppHttpOverrides::install(std::unique_ptr<AppHttpOverrides> overrides)
{
    // Destroys the overrides installed before, so a pointer from installed() must not be kept
    // across this call.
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
    // Installed before the first wait, so managers created while the resilient client is still
    // starting already get the header and the deadline.
    AppHttpOverrides::install(std::make_unique<AppHttpOverrides>());
    util::logLine(kTag, QStringLiteral("Global HTTP overrides initialized"));
    try {
        // A value means the client is ready, an empty result that the limit has passed, and a
        // std::exception is logged below rather than passed to the caller.
        const std::optional<bool> created = co_await awaitWithin(createResilientClient(), kHttpClientInitLimit);
        if (created) {
            util::logLine(kTag, QStringLiteral("Resilient HTTP client initialized with custom DNS resolution"));
            co_return;
        }
        util::logLine(kTag, QStringLiteral("Failed to initialize resilient HTTP client: timed out"));
    } catch (const std::exception &error) {
        util::logLine(kTag, QStringLiteral("Failed to initialize resilient HTTP client: ") + QString::fromUtf8(error.what()));
    }
    // Reached after a time-out as well as after an exception. The overrides installed above stay
    // in force.
    util::logLine(kTag, QStringLiteral("Falling back to standard HTTP client"));
}

} // namespace solvane::net
