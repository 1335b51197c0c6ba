// Redirects on the transport: which are followed, and what the next server
// gets to see.
#include "http_transport_fixture.h"

namespace solvane::net {
namespace {

using test::failureOf;
using test::httpReply;
using test::HttpTransportTest;
using test::loggedRequest;
using test::replyWith;
using test::resetConnection;
using test::runTask;

// What only the caller's chosen origin may see. User-Agent is left out because it goes along to
// other origins too.
const QStringList kProtocolHeaders{QStringLiteral("X-Device-ID"), QStringLiteral("X-Key-ID"),
                                   QStringLiteral("X-Airport-ID"), QStringLiteral("Cookie")};

HttpHeaders callerHeaders()
{
    HttpHeaders headers{{QStringLiteral("User-Agent"), QStringLiteral("Sub/1.0")}};
    // The value is made from the name, such as "secret-X-Key-ID", so one pattern finds any of
    // these headers in the logged request.
    for (const QString &name : kProtocolHeaders)
        headers.set(name, QStringLiteral("secret-") + name);
    return headers;
}

// One row describes the origin's redirect answer, the server it points to and the outcome for the
// caller and for that server.
struct RedirectCase {
    const char *name;
    const char *method;
    bool originTls;
    int status;
    // "{port}" stands for the target's port; a path alone points back at the origin,
    // whose later connections then play the target.
    const char *location;
    bool targetTls;
    QJsonArray targetScript;
    std::optional<HttpResult> result; // else a refused request (InvalidRequest)
    // Connections the target must log after the redirect; 0 means that it was not followed. A
    // repeat over the raw path counts as another connection.
    int targetConnections;
    bool headersReachTarget;
};

// Without this gtest would print the struct's bytes in failure messages. It is found through the
// argument's type, so it has to stay in the same namespace as RedirectCase.
void PrintTo(const RedirectCase &rule, std::ostream *out) { *out << rule.name; }

class RedirectRules : public HttpTransportTest, public ::testing::WithParamInterface<RedirectCase> {};

TEST_P(RedirectRules, HoldCaseByCase)
{
    const RedirectCase &rule = GetParam();
    const bool sameOrigin = QByteArray(rule.location).startsWith('/');
    const QString https = QStringLiteral("server");
    // The target has to listen before the origin does, because its port is only known then and
    // goes into the Location header of the origin's script.
    std::optional<test::HttpTestPeer::Listener> target;
    if (!sameOrigin)
        target = peer().listen(rule.targetScript, rule.targetTls ? https : QString());
    QString location = QString::fromUtf8(rule.location);
    if (target)
        location.replace(QLatin1String("{port}"), QString::number(target->port));
    QJsonArray originScript{replyWith(httpReply(rule.status, QStringLiteral("moved"), QStringLiteral("Location: %1\r\n").arg(location)))};
    if (sameOrigin) {
        // The origin plays both parts here: its first connection gets the redirect and the later
        // ones get the target's actions. With an empty target script the redirect stays the only
        // action, and the endless case relies on the peer serving it again.
        for (const QJsonValue &action : rule.targetScript)
            originScript.append(action);
    }
    const auto origin = peer().listen(originScript, rule.originTls ? https : QString());
    // From here on the target is the listener whose log is checked, even if that is the origin
    // itself.
    if (!target)
        target = origin;

    const QString url = urlFor(origin, QStringLiteral("/sub/first"), rule.originTls);
    const auto request = [&] {
        return QByteArray(rule.method) == "POST" ? client.httpPost(url, util::Json::object(), callerHeaders())
                                                 : client.httpGet(url, callerHeaders());
    };
    if (rule.result) {
        EXPECT_EQ(runTask(request()), *rule.result);
    } else {
        const test::RequestFailure failure = failureOf(request());
        // InvalidRequest can have other causes, so the text must name the redirect as well.
        EXPECT_EQ(failure.kind, HttpErrorKind::InvalidRequest) << failure.text.toStdString();
        EXPECT_TRUE(failure.text.contains(QLatin1String("redirect"), Qt::CaseInsensitive)) << failure.text.toStdString();
    }

    // On a shared listener the first logged connection is the request for /sub/first, not a
    // followed redirect. The endless case therefore needs 1 + 10 = 11 connections: ten redirects
    // are followed and the eleventh answer is refused.
    const int skipped = sameOrigin ? 1 : 0;
    const QList<QJsonObject> seen = peer().waitForConnections(target->id, skipped + rule.targetConnections);
    ASSERT_EQ(seen.size(), skipped + rule.targetConnections);
    for (qsizetype i = skipped; i < seen.size(); ++i) {
        const QString received = loggedRequest(seen[i]);
        EXPECT_TRUE(received.startsWith(QLatin1String("GET /next"))) << received.toStdString();
        EXPECT_TRUE(received.contains(QLatin1String("\r\nUser-Agent: Sub/1.0\r\n"))) << received.toStdString();
        for (const QString &name : kProtocolHeaders) {
            // The comparison works both ways: a header that should arrive and is missing fails,
            // and so does one that should be held back and arrives. The line break in front makes
            // it match a header line and not text inside a value.
            EXPECT_EQ(received.contains(QStringLiteral("\r\n%1: secret-").arg(name)), rule.headersReachTarget)
                << name.toStdString() << "\n" << received.toStdString();
        }
    }
}

const QJsonArray kTargetOk{replyWith(httpReply(200, QStringLiteral("arrived")))};
const HttpResult kArrived{200, QStringLiteral("arrived")};

// An origin is scheme, host and port, so api.solvane.test on another port already loses the
// protocol headers. In the raw fallback case the target resets the first connection and answers
// the second, and both must lack those headers. A POST is not sent on: the caller gets the 307
// with its body "moved". Going from https to http is refused before the target sees a connection.
INSTANTIATE_TEST_SUITE_P(
    Cases, RedirectRules,
    ::testing::Values(
        RedirectCase{"SameOriginKeepsTheCallersHeaders", "GET", false, 302, "/next", false, kTargetOk, kArrived, 1, true},
        RedirectCase{"OtherHostGetsOnlyTheUserAgent", "GET", false, 301, "http://other.solvane.test:{port}/next", false,
                     kTargetOk, kArrived, 1, false},
        RedirectCase{"OtherPortIsAnotherOrigin", "GET", false, 307, "http://api.solvane.test:{port}/next", false,
                     kTargetOk, kArrived, 1, false},
        RedirectCase{"RawFallbackAfterARedirectKeepsTheHeadersBack", "GET", false, 302,
                     "http://other.solvane.test:{port}/next", false,
                     {resetConnection(), replyWith(QStringLiteral("HTTP/1.1 200 OK\r\n\r\nfrom raw"))},
                     HttpResult{200, QStringLiteral("from raw")}, 2, false},
        RedirectCase{"HttpsToHttpsIsFollowed", "GET", true, 308, "https://api.solvane.test:{port}/next", true, kTargetOk,
                     kArrived, 1, false},
        RedirectCase{"HttpsToHttpIsRefused", "GET", true, 302, "http://api.solvane.test:{port}/next", false, kTargetOk,
                     std::nullopt, 0, false},
        RedirectCase{"PostIsAnsweredByTheRedirectItself", "POST", false, 307, "http://127.0.0.1:{port}/next", false,
                     kTargetOk, HttpResult{307, QStringLiteral("moved")}, 0, false},
        RedirectCase{"EndlessRedirectsAreRefused", "GET", false, 302, "/next", false, {}, std::nullopt, 10, true}),
    [](const ::testing::TestParamInfo<RedirectCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace solvane::net
