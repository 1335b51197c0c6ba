#include "net/app_http_overrides.h"
#include "net/resilient_http_client.h"

#include "http_transport_fixture.h"

#include <QNetworkReply>

namespace solvane::net {
namespace {

using test::httpReply;
using test::loggedRequest;
using test::replyWith;

class AppHttpOverridesTest : public test::HttpTransportTest {
protected:
    void TearDown() override
    {
        AppHttpOverrides::install(nullptr);
        HttpTransportTest::TearDown();
    }

    // Sends a GET with the manager to the peer and gives the request it received.
    QString requestSeenFrom(QNetworkAccessManager &manager, const QByteArray &userAgent = {})
    {
        const auto listener = peer().listen({replyWith(httpReply(200, QStringLiteral("ok")))});
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/tool").arg(listener.port)));
        if (!userAgent.isEmpty())
            request.setRawHeader("User-Agent", userAgent);
        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        EXPECT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
        EXPECT_EQ(reply->readAll(), "ok");
        const QList<QJsonObject> seen = peer().waitForConnections(listener.id, 1);
        return seen.isEmpty() ? QString() : loggedRequest(seen.first());
    }
};

TEST_F(AppHttpOverridesTest, PlatformClientsGetTheApplicationDefaults)
{
    std::unique_ptr<QNetworkAccessManager> before(createPlatformHttpClient());
    EXPECT_FALSE(requestSeenFrom(*before).contains(QLatin1String("Solvane/")));

    AppHttpOverrides::install(std::make_unique<AppHttpOverrides>());
    std::unique_ptr<QNetworkAccessManager> manager(createPlatformHttpClient());
    EXPECT_EQ(manager->transferTimeout(), 30'000);
    EXPECT_TRUE(requestSeenFrom(*manager).contains(QLatin1String("\r\nUser-Agent: Solvane/1.1.6 (macos)\r\n")));
    const QString own = requestSeenFrom(*manager, "Mozilla/5.0 Ostrel/2.1");
    EXPECT_TRUE(own.contains(QLatin1String("\r\nUser-Agent: Mozilla/5.0 Ostrel/2.1\r\n"))) << own.toStdString();
    EXPECT_FALSE(own.contains(QLatin1String("Solvane/")));
}

TEST_F(AppHttpOverridesTest, StartUpStepInstallsTheOverridesAndCreatesTheClient)
{
    ResilientHttpClient::setInstance(&client);
    test::LogCapture log;
    test::runTask(initHttpOverrides());
    EXPECT_NE(AppHttpOverrides::installed(), nullptr);
    EXPECT_TRUE(client.isReady());
    EXPECT_TRUE(log.contains(QStringLiteral("[HttpOverrides] Global HTTP overrides initialized")));
    EXPECT_FALSE(log.contains(QStringLiteral("Falling back")));
    ResilientHttpClient::setInstance(nullptr);
}

} // namespace
} // namespace solvane::net
