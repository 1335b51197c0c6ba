// The loopback panel itself: its listeners, its test CA and its control channel.
#include "support/fake_panel.h"
#include "support/test_env.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <gtest/gtest.h>
#include <qcoro/qcoronetworkreply.h>

namespace solvane::test {
namespace {

// Holds plain values copied out of the reply, so a test can still read them after the coroutine
// has destroyed both the reply and its manager.
struct Answer {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
};

// Sends one GET and waits for it to finish. The parameters are taken by value because a coroutine
// keeps its own copies across a suspension, whereas references to temporaries could dangle.
QCoro::Task<Answer> get(QString url, QList<QSslCertificate> roots, QByteArray airportId)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Replaces the whole list of trusted roots, so an empty list leaves nothing that an HTTPS
    // certificate could chain to.
    tls.setCaCertificates(roots);
    request.setSslConfiguration(tls);
    request.setRawHeader("X-Airport-ID", airportId);
    // Declared after the manager and therefore destroyed before it. The manager is the parent of
    // its replies, so the opposite order would delete the reply twice.
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    co_await reply.get();
    co_return Answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->error(),
                     reply->readAll()};
}

class FakePanelTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs against a panel that
    // did not start.
    void SetUp() override { ASSERT_TRUE(panel.start()) << panel.error().toStdString(); }

    QList<QSslCertificate> testCa() const { return QSslCertificate::fromPath(panel.caFile()); }

    FakePanel panel{2};
};

TEST_F(FakePanelTest, ServesEveryNodeOverHttpAndHttpsWithTheTestCa)
{
    ASSERT_EQ(panel.nodeCount(), 2);
    ASSERT_EQ(testCa().size(), 1);
    for (int node = 0; node < 2; ++node) {
        for (const QString &base : {panel.httpUrl(node), panel.httpsUrl(node)}) {
            const Answer answer = runTask(get(base + "/api/v2/health", testCa(), "A"));
            EXPECT_EQ(answer.status, 200) << base.toStdString();
            // The default of -1 matches neither node 0 nor node 1, so an answer without the field
            // fails the comparison.
            EXPECT_EQ(util::parseJson(answer.body.toStdString())->value("node", -1), node);
        }
    }
    // Without the test CA the certificate is not trusted: verification is real.
    const Answer untrusted = runTask(get(panel.httpsUrl() + "/api/v2/health", {}, "A"));
    EXPECT_EQ(untrusted.error, QNetworkReply::SslHandshakeFailedError);
}

TEST_F(FakePanelTest, BootstrapAnswersForTheAirportAskedForUnlessScripted)
{
    Answer answer = runTask(get(panel.httpUrl() + "/api/v2/bootstrap", testCa(), "AIRPORT_0123456789AB"));
    auto reply = util::parseJson(answer.body.toStdString());
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["code"], 0);
    EXPECT_EQ((*reply)["data"]["airport_id"], "AIRPORT_0123456789AB");

    panel.setBootstrap({{"airport_id", "OTHER"}, {"panel_type", "free"}});
    answer = runTask(get(panel.httpUrl() + "/api/v2/bootstrap", testCa(), "AIRPORT_0123456789AB"));
    reply = util::parseJson(answer.body.toStdString());
    EXPECT_EQ((*reply)["data"]["panel_type"], "free");
}

TEST_F(FakePanelTest, ScriptedStatusIsScopedToItsNodeAndSpentAfterItsTimes)
{
    // The rule covers one request to node 1. Node 0 answers 200 and leaves the rule unspent, the
    // first request to node 1 takes the 503, and the second gets 200 again.
    panel.addRule({{"match", {{"path", "/api/v2/health"}, {"node", 1}}}, {"status", 503}, {"times", 1}});
    EXPECT_EQ(runTask(get(panel.httpUrl(0) + "/api/v2/health", testCa(), "A")).status, 200);
    EXPECT_EQ(runTask(get(panel.httpUrl(1) + "/api/v2/health", testCa(), "A")).status, 503);
    EXPECT_EQ(runTask(get(panel.httpUrl(1) + "/api/v2/health", testCa(), "A")).status, 200);

    // The log keeps arrival order across nodes, so index 1 is the request that was answered with
    // 503.
    const util::Json seen = panel.requests("/api/v2/health");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1]["node"], 1);
    EXPECT_EQ(seen[1]["via"], "client");
    EXPECT_EQ(seen[1]["headers"]["x-airport-id"], "A");
    panel.clearRequests();
    EXPECT_TRUE(panel.requests().empty());
}

TEST_F(FakePanelTest, RefusesUnknownCommandsAndStopsWhenItsInputEnds)
{
    EXPECT_THROW(panel.command({{"cmd", "no_such_command"}}), std::runtime_error);
    EXPECT_TRUE(panel.running());
    // Stopping comes last because the refused command must first be shown to leave the panel
    // running.
    panel.stop();
    EXPECT_FALSE(panel.running());
}

} // namespace
} // namespace solvane::test
