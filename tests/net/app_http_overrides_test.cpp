/*
 * Checks which network defaults reach a manager from createPlatformHttpClient() once
 * AppHttpOverrides is installed. The tests send real requests to the scripted peer and judge by
 * the request it logged or by how the reply ended. The order matters: overrides are installed
 * first and the manager is created after them. Overrides, clock and client instance are global to
 * the process, so what a test sets has to be taken back before the next one runs.
 */
#include "net/app_http_overrides.h"
#include "net/resilient_http_client.h"

#include "http_transport_fixture.h"

#include "platform/clock.h"

#include <QCoreApplication>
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
        // Overrides left installed would give the managers of later tests the application's user
        // agent and time limit.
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
        // The peer logs from its own process, so the entry may arrive after the reply has
        // finished. If none comes in time the result is a null string, in which no header is
        // found.
        const QList<QJsonObject> seen = peer().waitForConnections(listener.id, 1);
        return seen.isEmpty() ? QString() : loggedRequest(seen.first());
    }
};

TEST_F(AppHttpOverridesTest, PlatformClientsGetTheApplicationDefaults)
{
    // The control case: a manager made before the install must not carry the product name.
    std::unique_ptr<QNetworkAccessManager> before(createPlatformHttpClient());
    EXPECT_FALSE(requestSeenFrom(*before).contains(QLatin1String("Solvane/")));

    AppHttpOverrides::install(std::make_unique<AppHttpOverrides>());
    std::unique_ptr<QNetworkAccessManager> manager(createPlatformHttpClient());
    EXPECT_EQ(manager->transferTimeout(), 0) << "no inactivity limit: a slow download may take its time";
    EXPECT_TRUE(requestSeenFrom(*manager).contains(QLatin1String("\r\nUser-Agent: Solvane/1.1.6 (macos)\r\n")));
    // A user agent set on the request replaces the default; the last check shows that the default
    // is not sent beside it.
    const QString own = requestSeenFrom(*manager, "Mozilla/5.0 Ostrel/2.1");
    EXPECT_TRUE(own.contains(QLatin1String("\r\nUser-Agent: Mozilla/5.0 Ostrel/2.1\r\n"))) << own.toStdString();
    EXPECT_FALSE(own.contains(QLatin1String("Solvane/")));
}

TEST_F(AppHttpOverridesTest, ThirtySecondsLimitTheConnectionNotTheDownload)
{
    platform::ManualClock clock;
    platform::Clock::setInstance(&clock);
    AppHttpOverrides::install(std::make_unique<AppHttpOverrides>());
    std::unique_ptr<QNetworkAccessManager> manager(createPlatformHttpClient());

    // Connected and answering: a pause longer than the limit cuts nothing.
    const QString head = QStringLiteral("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\n");
    // Content-Length 10 is the five bytes of "first" plus the five of "-last", so the reply cannot
    // finish before the second part arrives.
    const auto slow = peer().listen({test::replyInTwoParts(head + QStringLiteral("first"), 0.5, QStringLiteral("-last"))});
    std::unique_ptr<QNetworkReply> download(
        manager->get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/big").arg(slow.port)))));
    EXPECT_TRUE(test::waitUntil([&] { return download->bytesAvailable() > 0 || download->isFinished(); }));
    // The first body bytes are in, so the connection is up. Twice the limit would end the download
    // if the limit still applied to it.
    clock.advance(AppHttpOverrides::kConnectionTimeout * 2);
    EXPECT_TRUE(test::waitUntil([&] { return download->isFinished(); }));
    EXPECT_EQ(download->error(), QNetworkReply::NoError) << download->errorString().toStdString();
    EXPECT_EQ(download->readAll(), "first-last");

    // A TLS handshake that never completes is given up after the limit.
    const auto silent = peer().listen({test::hangConnection()});
    std::unique_ptr<QNetworkReply> stuck(
        manager->get(QNetworkRequest(QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(silent.port)))));
    clock.advance(AppHttpOverrides::kConnectionTimeout - std::chrono::milliseconds(1));
    // Lets a timeout that fired too early finish the reply; without this the next check would pass
    // unproved.
    QCoreApplication::processEvents();
    EXPECT_FALSE(stuck->isFinished());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(test::waitUntil([&] { return stuck->isFinished(); }));
    EXPECT_NE(stuck->error(), QNetworkReply::NoError);
    // The clock is a local object, so the global pointer to it must go before the test returns.
    platform::Clock::setInstance(nullptr);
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
