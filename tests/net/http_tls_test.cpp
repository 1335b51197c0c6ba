/*
 * Opens real TLS connections to the scripted peer to check which certificates are accepted and
 * what follows a refusal or a broken session. The client tests count connections in the peer's
 * log, because one GET that fails on the client path is tried again on the raw path. The pinning
 * tests call rawHttpRequest() directly with a CertificatePinning set as the global instance, and
 * the last test checks the pinning rules without a peer.
 */
#include "net/http_certificate_pinning.h"
#include "net/raw_http_request.h"

#include "http_transport_fixture.h"
#include "support/dns_fake_server.h"

#include <QSslCertificate>

namespace solvane::net {
namespace {

using test::closeConnection;
using test::failureOf;
using test::httpReply;
using test::loggedRequest;
using test::replyWith;
using test::resetConnection;
using test::runTask;

class HttpTlsTest : public test::HttpTransportTest {
protected:
    void SetUp() override
    {
#ifdef NDEBUG
        // The skip returns from SetUp() before the base class is set up and the test body is left
        // out, but gtest still calls TearDown().
        GTEST_SKIP() << "release builds trust the system's roots only";
#endif
        HttpTransportTest::SetUp();
    }

    QByteArray certificateDer(const QString &stem)
    {
        // A file that cannot be read gives an empty list, so value(0) is a null certificate and
        // the result is empty.
        return QSslCertificate::fromPath(peer().certificateFile(stem)).value(0).toDer();
    }
};

TEST_F(HttpTlsTest, CertificatesThatDoNotFitAreRefusedOnBothPaths)
{
    // The first certificate comes from the test CA but names another host; the second comes from a
    // CA that is not trusted. So both the name check and the chain check are covered.
    for (const QString &stem : {QStringLiteral("wrong-host"), QStringLiteral("stranger")}) {
        SCOPED_TRACE(stem.toStdString());
        // The script would answer a request, so an empty log entry shows that the client stopped
        // at the handshake.
        const auto listener = peer().listen({replyWith(httpReply(200, {}))}, stem);
        const test::RequestFailure failure = failureOf(client.httpGet(urlFor(listener, QStringLiteral("/"), true)));
        EXPECT_EQ(failure.kind, HttpErrorKind::Tls);
        EXPECT_TRUE(failure.text.contains(QLatin1String("tls handshake"))) << failure.text.toStdString();
        // One refusal by the client path and one by the raw path; no request was sent.
        const QList<QJsonObject> seen = peer().waitForConnections(listener.id, 2);
        ASSERT_EQ(seen.size(), 2);
        for (const QJsonObject &connection : seen)
            EXPECT_TRUE(loggedRequest(connection).isEmpty());
    }
}

TEST_F(HttpTlsTest, NameFromTheAirportDnsReachesTheServerWithSniAndHost)
{
    test::FakeDnsServer dns;
    dns.answerNames({{QStringLiteral("api.solvane.test"), {QStringLiteral("127.0.0.1")}}});
    NameResolver viaDns([] { return QStringList{QStringLiteral("127.0.0.1")}; }, dns.port());
    NameResolver::setInstance(&viaDns);

    // The client path; then a reset that sends the second request over the raw path.
    const auto listener = peer().listen({replyWith(httpReply(200, QStringLiteral("client"))), resetConnection(),
                                         replyWith(httpReply(200, QStringLiteral("raw")))},
                                        QStringLiteral("server"));
    const QString url = urlFor(listener, QStringLiteral("/api/v2/health"), true);
    EXPECT_EQ(runTask(client.httpGet(url)).body, QStringLiteral("client"));
    EXPECT_EQ(runTask(client.httpGet(url)).body, QStringLiteral("raw"));
    // Three connections came from one lookup, so the second GET and its raw repeat used the
    // address already found.
    EXPECT_EQ(dns.queries().size(), 1);

    const QList<QJsonObject> seen = peer().waitForConnections(listener.id, 3);
    ASSERT_EQ(seen.size(), 3);
    const QString host = QStringLiteral("\r\nHost: api.solvane.test:%1\r\n").arg(listener.port);
    for (int i : {0, 2}) {
        EXPECT_EQ(seen[i].value(QStringLiteral("sni")).toString(), QStringLiteral("api.solvane.test"));
        EXPECT_TRUE(loggedRequest(seen[i]).contains(host)) << loggedRequest(seen[i]).toStdString();
    }
    EXPECT_TRUE(loggedRequest(seen[2]).contains(QLatin1String("\r\nConnection: close\r\n")));
}

TEST_F(HttpTlsTest, ClosedTlsSessionIsRepeatedRaw)
{
    const auto listener = peer().listen({closeConnection(), replyWith(QStringLiteral("HTTP/1.1 200 OK\r\n\r\nraw"))},
                                        QStringLiteral("server"));
    // The reply has no Content-Length, so its body ends where the connection does. The first
    // connection is closed without an answer and the second one delivers "raw".
    EXPECT_EQ(runTask(client.httpGet(urlFor(listener, QStringLiteral("/"), true))), (HttpResult{200, "raw"}));
    EXPECT_EQ(peer().waitForConnections(listener.id, 2).size(), 2);
}

class PinningTest : public HttpTlsTest {
protected:
    void TearDown() override
    {
        // The global pointer is cleared while the fixture still owns the object. The hook may hold
        // a reference to a list local to the test body, which is gone by now, so it must not be
        // called again.
        CertificatePinning::setInstance(nullptr);
        CertificatePinning::setFailureHook({});
        HttpTlsTest::TearDown();
    }

    // Kept in the fixture and not in the test body, so that it lives until TearDown() has cleared
    // the global pointer to it.
    std::unique_ptr<CertificatePinning> pinning;
};

TEST_F(PinningTest, PinnedCertificateIsTrustedByItsFingerprint)
{
    // This is the certificate that the client test sees refused for its unknown CA. Here its own
    // fingerprint is the pin, and that is enough to accept it. The pinned domain solvane.test also
    // covers the host api.solvane.test.
    pinning = std::make_unique<CertificatePinning>(QStringList{certificateFingerprint(certificateDer(QStringLiteral("stranger")))},
                                                   [] { return QStringList{QStringLiteral("solvane.test")}; });
    CertificatePinning::setInstance(pinning.get());
    const auto listener = peer().listen({replyWith(QStringLiteral("HTTP/1.1 200 OK\r\n\r\npinned"))}, QStringLiteral("stranger"));
    EXPECT_EQ(runTask(rawHttpRequest(urlFor(listener, QStringLiteral("/"), true), {}, QStringLiteral("GET"), std::nullopt,
                                     kDefaultMaxBodyBytes, shortLimits()))
                  .body,
              QStringLiteral("pinned"));
    EXPECT_EQ(pinning->failureCount(), 0);
}

TEST_F(PinningTest, MismatchIsRefusedCountedAndReported)
{
    // The "server" certificate passes the ordinary checks for this host, so only the pin can cause
    // the refusal.
    pinning = std::make_unique<CertificatePinning>(QStringList{QStringLiteral("sha256/AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=")},
                                                   [] { return QStringList{QStringLiteral("solvane.test")}; });
    CertificatePinning::setInstance(pinning.get());
    QList<util::Json> reports;
    // The hook writes into the local list by reference, so it may be called only while this test
    // runs; TearDown() removes it.
    CertificatePinning::setFailureHook([&reports](const util::Json &data) { reports.append(data); });

    const auto listener = peer().listen({replyWith(httpReply(200, {}))}, QStringLiteral("server"));
    const test::RequestFailure failure = failureOf(rawHttpRequest(urlFor(listener, QStringLiteral("/"), true), {},
                                                                  QStringLiteral("GET"), std::nullopt, kDefaultMaxBodyBytes,
                                                                  shortLimits()));
    EXPECT_EQ(failure.kind, HttpErrorKind::Tls);
    EXPECT_TRUE(failure.text.startsWith(QLatin1String("Certificate pinning failed for api.solvane.test")));
    EXPECT_EQ(pinning->failureCount(), 1);
    // Has to stop the test on failure, because first() on an empty list is not allowed.
    ASSERT_EQ(reports.size(), 1);
    const util::Json &report = reports.first();
    EXPECT_EQ(report["host"], "api.solvane.test");
    // The report gives the fingerprint the server actually showed, not the expected one.
    EXPECT_EQ(report["actual_fingerprint"], certificateFingerprint(certificateDer(QStringLiteral("server"))).toStdString());
    EXPECT_EQ(report["failure_count"], 1);
    EXPECT_NE(report["cert_subject"].get<std::string>().find("api.solvane.test"), std::string::npos);
    EXPECT_NE(report["cert_issuer"].get<std::string>().find("Solvane Test CA"), std::string::npos);
    // The closing Z marks the time as UTC.
    EXPECT_EQ(report["cert_valid_to"].get<std::string>().back(), 'Z');
    // The request never reached the server.
    for (const QJsonObject &connection : peer().connections(listener.id))
        EXPECT_TRUE(loggedRequest(connection).isEmpty());
}

TEST(CertificatePinningRules, HostsFingerprintsAndDetails)
{
    // A subdomain matches only at a dot: "evilsolvane.test" ends in the pinned name but is another
    // domain.
    const PinSet pins{{QStringLiteral("solvane.test")}, {QStringLiteral("sha256/x")}};
    EXPECT_TRUE(pins.isPinnedHost(QStringLiteral("solvane.test")));
    EXPECT_TRUE(pins.isPinnedHost(QStringLiteral("api.solvane.test")));
    EXPECT_FALSE(pins.isPinnedHost(QStringLiteral("evilsolvane.test")));
    // Bytes that are no certificate give fixed texts instead of an empty value, both for the
    // fingerprint and for the details.
    EXPECT_EQ(certificateFingerprint("not a certificate"), QStringLiteral("error_calculating_fingerprint"));
    EXPECT_EQ(certificateDetails("not a certificate").value(QStringLiteral("issuer")), QStringLiteral("unknown"));

    // The build pins nothing, so every host passes; the pinned domain is still
    // the host of the default API base URL.
    CertificatePinning builtIn;
    EXPECT_TRUE(builtInCertificatePins().isEmpty());
    EXPECT_EQ(builtIn.pinSet().domains, QStringList{QStringLiteral("api.solvane.example")});
    // Spaces around the URL, the port and the path are dropped and the host is put in lower case,
    // which leaves "api.solvane.test".
    EXPECT_EQ(pinnedDomainsFor(QStringLiteral(" https://API.Solvane.test:8443/base ")), QStringList{QStringLiteral("api.solvane.test")});
    // A base URL without a usable host pins no domain: empty text, a scheme alone, a file path or
    // a host with a space in it.
    for (const char *hostless : {"", "not a url", "https://", "file:///etc/hosts", "https://exa mple.test/"})
        EXPECT_TRUE(pinnedDomainsFor(QString::fromLatin1(hostless)).isEmpty()) << hostless;
    // With no pins even a missing certificate passes, and nothing is counted.
    EXPECT_TRUE(builtIn.checkPinning(std::nullopt, QStringLiteral("api.solvane.test")));
    EXPECT_EQ(builtIn.failureCount(), 0);

    // Once there are pins, a missing certificate counts as a mismatch for a pinned host.
    // example.org is outside the pinned domain and passes, so the two calls leave the counter at
    // 1.
    CertificatePinning strict({QStringLiteral("sha256/x")}, [] { return QStringList{QStringLiteral("solvane.test")}; });
    EXPECT_FALSE(strict.checkPinning(std::nullopt, QStringLiteral("api.solvane.test")));
    EXPECT_TRUE(strict.checkPinning(std::nullopt, QStringLiteral("example.org")));
    EXPECT_EQ(strict.failureCount(), 1);
}

} // namespace
} // namespace solvane::net
