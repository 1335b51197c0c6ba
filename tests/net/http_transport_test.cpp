/*
 * Drives the HTTP client and the hand-written raw request against a scripted loopback peer, then
 * compares both the caller's result and the bytes the peer logged. A script gives one action per
 * connection, and its last entry serves further connections too, so a single reset entry fails the
 * client path and the raw repeat alike. A reset followed by a reply is the usual way to force the
 * raw path. Tests therefore count connections to tell which path answered, and wait for the peer's
 * log before they index into it.
 */
#include "net/http_headers.h"
#include "net/raw_http_request.h"

#include "http_transport_fixture.h"

#include <QTcpServer>

namespace solvane::net {
namespace {

using namespace std::chrono_literals;
using test::closeConnection;
using test::failureOf;
using test::hangConnection;
using test::httpReply;
using test::HttpTransportTest;
using test::loggedRequest;
using test::replyWith;
using test::resetConnection;
using test::runTask;

// What the request on the client path meets, and what the caller must see.
struct FallbackCase {
    const char *name;
    // One action per connection, in order. The last one is used again when connections outnumber
    // the entries, which the BothPaths cases rely on.
    QJsonArray script;
    // 1 means the client path settled the request, 2 means it was repeated on the raw path.
    int connections;
    std::optional<HttpResult> result; // else a failure of this kind
    HttpErrorKind failure = HttpErrorKind::ClientSetup;
    // Looked for anywhere in the failure text, ignoring case.
    const char *failureText = "";
};

// Takes the resolver and client from the fixture and the rule from the parameter, so each case
// starts with a fresh client.
class FallbackRules : public HttpTransportTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(FallbackRules, HoldCaseByCase)
{
    const FallbackCase &rule = GetParam();
    const auto listener = peer().listen(rule.script);
    const QString url = urlFor(listener, QStringLiteral("/data"));
    // With a result set, an exception from the request fails the test. Without one, failureOf
    // reports an unexpected success, and the kind and text are compared instead.
    if (rule.result) {
        EXPECT_EQ(runTask(client.httpGet(url)), *rule.result);
    } else {
        const test::RequestFailure failure = failureOf(client.httpGet(url));
        EXPECT_EQ(failure.kind, rule.failure) << failure.text.toStdString();
        EXPECT_TRUE(failure.text.contains(QLatin1String(rule.failureText), Qt::CaseInsensitive)) << failure.text.toStdString();
    }
    const QList<QJsonObject> seen = peer().waitForConnections(listener.id, rule.connections);
    // Fatal, because seen[1] below would be out of range if the repeat had not arrived.
    ASSERT_EQ(seen.size(), rule.connections);
    if (rule.connections == 2) { // the repeat is the hand-written HTTP/1.1 request
        EXPECT_TRUE(loggedRequest(seen[1]).startsWith(QLatin1String("GET /data HTTP/1.1\r\nHost: api.solvane.test:")));
    }
}

// No Content-Length is given, so the end of the body is marked by the end of the connection.
const QString kRawOk = QStringLiteral("HTTP/1.1 200 OK\r\n\r\nfrom raw");

// Connection trouble and unreadable replies are repeated raw, but a readable error status is not.
// The status rule differs by path: 503 from the client is a Status failure after one connection,
// while 503 from the raw repeat is returned as a result. BothPathsTimeOut waits out two limits of
// 2500 ms, so it takes about five seconds. The case names become test names and must stay unique
// and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, FallbackRules,
    ::testing::Values(
        FallbackCase{"ClientReplyIsTheResult", {replyWith(httpReply(200, QStringLiteral("ok")))}, 1, HttpResult{200, "ok"}},
        FallbackCase{"ResetIsRepeatedRaw", {resetConnection(), replyWith(kRawOk)}, 2, HttpResult{200, "from raw"}},
        FallbackCase{"TimeoutIsRepeatedRaw", {hangConnection(), replyWith(kRawOk)}, 2, HttpResult{200, "from raw"}},
        FallbackCase{"EmptyReplyIsRepeatedRaw", {closeConnection(), replyWith(kRawOk)}, 2, HttpResult{200, "from raw"}},
        FallbackCase{"UnreadableReplyIsRepeatedRaw", {replyWith("SPEAK FRIEND\r\n\r\n"), replyWith(kRawOk)}, 2,
                     HttpResult{200, "from raw"}},
        FallbackCase{"ServerErrorFromRawIsAResult",
                     {resetConnection(), replyWith(QStringLiteral("HTTP/1.1 503 Busy\r\n\r\nlater"))}, 2,
                     HttpResult{503, "later"}},
        FallbackCase{"NotFoundIsAFailureNotRepeated", {replyWith(httpReply(404, QStringLiteral("no")))}, 1, std::nullopt,
                     HttpErrorKind::Status, "HTTP 404"},
        FallbackCase{"ServerErrorIsAFailureNotRepeated", {replyWith(httpReply(503, QStringLiteral("no")))}, 1,
                     std::nullopt, HttpErrorKind::Status, "HTTP 503"},
        FallbackCase{"BothPathsReset", {resetConnection()}, 2, std::nullopt, HttpErrorKind::ConnectionReset,
                     "connection reset"},
        FallbackCase{"BothPathsTimeOut", {hangConnection()}, 2, std::nullopt, HttpErrorKind::Timeout, "timed out"},
        FallbackCase{"RawReplyWithoutStatusLineIsAFailure",
                     {resetConnection(), replyWith(QStringLiteral("hello\r\n\r\nworld"))}, 2, std::nullopt,
                     HttpErrorKind::Protocol, "malformed status line"},
        FallbackCase{"RawReplyWithoutSeparatorIsAFailure", {resetConnection(), replyWith(QStringLiteral("HTTP/1.1 200 OK\r\nno blank line"))}, 2, std::nullopt,
                     HttpErrorKind::Protocol, "no header/body separator found"}),
    [](const ::testing::TestParamInfo<FallbackCase> &info) { return std::string(info.param.name); });

// The single reset entry hits both connections, so the exception that reaches the caller comes
// after the raw repeat has failed as well.
TEST_F(HttpTransportTest, SocketFailuresOfTheRawPathAreTransportExceptions)
{
    const auto listener = peer().listen({resetConnection()});
    const test::RequestFailure failure = failureOf(client.httpGet(urlFor(listener, QStringLiteral("/x"))));
    EXPECT_TRUE(failure.transport);
    // The record starts with transient set to true, so false has to come from the caught
    // exception.
    EXPECT_FALSE(failure.transient);
    EXPECT_TRUE(failure.text.startsWith(QLatin1String("TransportException(GET http://api.solvane.test:")));
    EXPECT_TRUE(failure.text.contains(QLatin1String("transient=false): ")));
}

TEST_F(HttpTransportTest, UserAgentAndCleanedHeadersOnBothPaths)
{
    struct Path {
        const char *name;
        QJsonArray script;
    };
    // The script length decides the path of the first request: one entry is answered by the
    // client, two entries reset the client and answer the raw repeat.
    const Path paths[] = {{"client", {replyWith(httpReply(200, {}))}},
                          {"raw", {resetConnection(), replyWith(httpReply(200, {}))}}};
    for (const Path &path : paths) {
        SCOPED_TRACE(path.name);
        const auto listener = peer().listen(path.script);
        const QString url = urlFor(listener, QStringLiteral("/"));
        // The value must arrive as "ab": control characters are dropped wherever they stand and
        // outer blanks are trimmed. A CR LF left inside would end the header line and start a new
        // one.
        runTask(client.httpGet(url, HttpHeaders{{QStringLiteral("X-Token"), QStringLiteral(" a\r\nb\x01\t ")}}));
        runTask(client.httpGet(url, HttpHeaders{{QStringLiteral("user-agent"), QStringLiteral("ClashForWindows/0.20.39")}}));
        // Two requests make one connection more than the script has entries: two in the client
        // row, three in the raw row, where the first is the reset.
        const QList<QJsonObject> seen = peer().waitForConnections(listener.id, int(path.script.size()) + 1);
        ASSERT_GE(seen.size(), 2);
        // Counted from the end, so the reset connection of the raw row is passed over.
        const QString plain = loggedRequest(seen[seen.size() - 2]);
        const QString custom = loggedRequest(seen.last());
        EXPECT_TRUE(plain.contains(QLatin1String("\r\nUser-Agent: Solvane/1.1.6 (macos)\r\n"))) << plain.toStdString();
        EXPECT_TRUE(plain.contains(QLatin1String("\r\nX-Token: ab\r\n"))) << plain.toStdString();
        EXPECT_TRUE(custom.contains(QLatin1String("\r\nuser-agent: ClashForWindows/0.20.39\r\n"))) << custom.toStdString();
        // The caller's lower-case name must replace the default User-Agent, not be sent beside it.
        EXPECT_FALSE(custom.contains(QLatin1String("Solvane/"))) << custom.toStdString();
    }
}

TEST_F(HttpTransportTest, PostSendsJsonOnBothPaths)
{
    // The first two posts use one connection each. The third meets the reset on connection 3 and
    // is repeated raw on connection 4, so seen[2] and seen[3] hold the same request as written by
    // the two paths.
    const auto listener = peer().listen({replyWith(httpReply(200, "a")), replyWith(httpReply(200, "b")), resetConnection(),
                                         replyWith(httpReply(201, "c"))});
    const QString url = urlFor(listener, QStringLiteral("/api/v2/query"));
    const util::Json body = {{"k", "v"}, {"n", 1}};
    EXPECT_EQ(runTask(client.httpPost(url, body)), (HttpResult{200, "a"}));
    // The caller's content type wins over the JSON default although its name is in lower case.
    EXPECT_EQ(runTask(client.httpPost(url, body, HttpHeaders{{QStringLiteral("content-type"), QStringLiteral("text/plain")}})),
              (HttpResult{200, "b"}));
    EXPECT_EQ(runTask(client.httpPost(url, body, HttpHeaders{{QStringLiteral("X-Key-ID"), QString()}})), (HttpResult{201, "c"}));

    const QList<QJsonObject> seen = peer().waitForConnections(listener.id, 4);
    ASSERT_EQ(seen.size(), 4);
    EXPECT_TRUE(loggedRequest(seen[0]).startsWith(QLatin1String("POST /api/v2/query HTTP/1.1")));
    EXPECT_TRUE(loggedRequest(seen[0]).contains(QLatin1String("Content-Type: application/json\r\n")));
    EXPECT_TRUE(loggedRequest(seen[0]).endsWith(QLatin1String("\r\n\r\n{\"k\":\"v\",\"n\":1}")));
    EXPECT_TRUE(loggedRequest(seen[1]).contains(QLatin1String("content-type: text/plain\r\n")));
    EXPECT_FALSE(loggedRequest(seen[1]).contains(QLatin1String("application/json")));
    const QString raw = loggedRequest(seen[3]);
    EXPECT_TRUE(raw.startsWith(QLatin1String("POST /api/v2/query HTTP/1.1\r\n")));
    // The compact body {"k":"v","n":1} is 15 bytes long, and the raw path has to state that
    // itself.
    EXPECT_TRUE(raw.contains(QLatin1String("\r\nContent-Length: 15\r\n")));
    EXPECT_TRUE(raw.contains(QLatin1String("\r\nContent-Type: application/json\r\n")));
    EXPECT_TRUE(raw.contains(QLatin1String("\r\nX-Key-ID: \r\n")));
    EXPECT_TRUE(raw.endsWith(QLatin1String("\r\n\r\n{\"k\":\"v\",\"n\":1}")));
    // An empty header value is still sent on the client path.
    EXPECT_TRUE(loggedRequest(seen[2]).contains(QLatin1String("\r\nX-Key-ID:")));
}

// Calls the raw function directly, without the client before it, so the log shows just what that
// function writes. The one script entry answers both requests.
TEST_F(HttpTransportTest, RawRequestHeadIsWrittenByHand)
{
    const auto listener = peer().listen({replyWith(kRawOk)});
    // This address has no path at all, and the request line must still ask for "/".
    runTask(rawHttpRequest(QStringLiteral("http://api.solvane.test:%1").arg(listener.port), {}, QStringLiteral("GET")));
    // The Host line is taken from the address, so a Host header given by the caller must not reach
    // the wire. The query and the existing escape pass unchanged.
    runTask(rawHttpRequest(urlFor(listener, QStringLiteral("/sub/a%20b?token=abc&x=1")),
                           HttpHeaders{{QStringLiteral("Host"), QStringLiteral("evil.example")}}, QStringLiteral("GET")));
    const QList<QJsonObject> seen = peer().waitForConnections(listener.id, 2);
    ASSERT_EQ(seen.size(), 2);
    // The whole request is compared, which also shows that no User-Agent is added here. On a raw
    // repeat made by the client, that header is already among those passed in.
    EXPECT_EQ(loggedRequest(seen[0]),
              QStringLiteral("GET / HTTP/1.1\r\nHost: api.solvane.test:%1\r\nConnection: close\r\n\r\n").arg(listener.port));
    EXPECT_TRUE(loggedRequest(seen[1]).startsWith(QLatin1String("GET /sub/a%20b?token=abc&x=1 HTTP/1.1\r\n")));
    EXPECT_FALSE(loggedRequest(seen[1]).contains(QLatin1String("evil.example")));
}

TEST_F(HttpTransportTest, UrlsAreReadAsBrowsersReadThemOnBothPaths)
{
    struct Case {
        const char *path;
        const char *target; // what goes on the wire
    };
    // Characters not allowed in an address are escaped, while valid escapes are left alone. So the
    // bare percent sign of "100%" becomes %25, but %20 and %7C in the last row are not escaped a
    // second time to %2520 and %257C.
    const Case cases[] = {
        {"/sub/a b", "/sub/a%20b"},
        {"/sub?flag=a|b", "/sub?flag=a%7Cb"},
        {"/sub/{id}", "/sub/%7Bid%7D"},
        {"/sub/\"q\"", "/sub/%22q%22"},
        {"/sub/100%", "/sub/100%25"},
        {"/sub/a%20b?x=%7C", "/sub/a%20b?x=%7C"},
    };
    // The first script is answered on the client path, the second resets it and is answered on the
    // raw path. Both must put the same target on the wire.
    const QJsonArray scripts[] = {{replyWith(httpReply(200, QStringLiteral("ok")))},
                                  {resetConnection(), replyWith(httpReply(200, QStringLiteral("ok")))}};
    for (const Case &c : cases) {
        for (const QJsonArray &script : scripts) {
            SCOPED_TRACE(std::string(c.path) + (script.size() > 1 ? " raw" : " client"));
            const auto listener = peer().listen(script);
            EXPECT_EQ(runTask(client.httpGet(urlFor(listener, QString::fromUtf8(c.path)))).body, QStringLiteral("ok"));
            const QList<QJsonObject> seen = peer().waitForConnections(listener.id, int(script.size()));
            ASSERT_EQ(seen.size(), script.size());
            // The last connection is the one that was answered, whichever script is in use.
            EXPECT_TRUE(loggedRequest(seen.last()).startsWith(QStringLiteral("GET %1 HTTP/1.1\r\n").arg(QLatin1String(c.target))))
                << loggedRequest(seen.last()).toStdString();
        }
    }
}

// Gives a port on which a connection is refused: the system picks a free one for port 0, and
// closing the server leaves nobody listening. The number is not reserved afterwards, so use it at
// once.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

TEST_F(HttpTransportTest, RawPathTriesEachAddressInTurn)
{
    // Nothing listens on ::1, so the first address refuses the connection.
    resolver.cacheResolved(QStringLiteral("multi.solvane.test"), {QStringLiteral("::1"), QStringLiteral("127.0.0.1")});
    // The reply can be reached only through the second address, so a result proves that the
    // refusal of ::1 did not end the request.
    const auto listener = peer().listen({replyWith(kRawOk)});
    EXPECT_EQ(runTask(rawHttpRequest(QStringLiteral("http://multi.solvane.test:%1/").arg(listener.port), {},
                                     QStringLiteral("GET"))),
              (HttpResult{200, "from raw"}));

    // Here both addresses refuse, and only then does the caller get a failure.
    const test::RequestFailure failure =
        failureOf(rawHttpRequest(QStringLiteral("http://multi.solvane.test:%1/").arg(closedPort()), {}, QStringLiteral("GET")));
    EXPECT_TRUE(failure.transport);
    EXPECT_FALSE(failure.transient);
    EXPECT_EQ(failure.kind, HttpErrorKind::ConnectFailed);
    EXPECT_TRUE(failure.text.contains(QLatin1String("connection refused"))) << failure.text.toStdString();
}

TEST_F(HttpTransportTest, BodyCapHoldsOnBothPaths)
{
    const QString big(100, QLatin1Char('x'));
    struct Case {
        const char *name;
        QJsonArray script;
    };
    // The three rows reach the cap in different ways. The first reply announces 100 bytes, the
    // second gives no length and can be judged only by the bytes read, and the third is read by
    // the raw path after a reset.
    const Case cases[] = {
        {"client with length", {replyWith(httpReply(200, big))}},
        {"client until close", {replyWith(QStringLiteral("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n") + big)}},
        {"raw", {resetConnection(), replyWith(QStringLiteral("HTTP/1.1 200 OK\r\n\r\n") + big)}},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        const auto listener = peer().listen(entry.script);
        // The last argument is the cap in bytes: 10 against a body of 100.
        const test::RequestFailure failure = failureOf(client.httpGet(urlFor(listener, QStringLiteral("/")), {}, 10));
        EXPECT_EQ(failure.kind, HttpErrorKind::BodyTooLarge) << failure.text.toStdString();
        // A raw repeat would meet the same big reply and fail in the same way, so the connection
        // count is what would give it away.
        EXPECT_EQ(peer().waitForConnections(listener.id, int(entry.script.size())).size(), entry.script.size());
    }
    // The cap is inclusive: a body of exactly 100 bytes passes a cap of 100.
    const auto fits = peer().listen({replyWith(httpReply(200, big))});
    EXPECT_EQ(runTask(client.httpGet(urlFor(fits, QStringLiteral("/")), {}, 100)).body, big);
}

TEST_F(HttpTransportTest, ErrorTextsNameOnlySchemeAndHost)
{
    // Providers put the account token in the path as well as in the query.
    for (const QJsonArray &script : {QJsonArray{replyWith(httpReply(404, {}))}, QJsonArray{resetConnection()}}) {
        const auto listener = peer().listen(script);
        const test::RequestFailure failure =
            failureOf(client.httpGet(urlFor(listener, QStringLiteral("/sub/PATHSECRET/link?token=SECRET#frag"))));
        EXPECT_TRUE(failure.text.contains(QStringLiteral("GET http://api.solvane.test:%1").arg(listener.port)))
            << failure.text.toStdString();
        // The word is part of both the path segment and the query token, so one check covers the
        // two places.
        EXPECT_FALSE(failure.text.contains(QLatin1String("SECRET"))) << failure.text.toStdString();
        EXPECT_FALSE(failure.text.contains(QLatin1String("/sub"))) << failure.text.toStdString();
    }
    // User name, password, path, query and fragment are all dropped. The port stays and the host
    // is put in lower case.
    EXPECT_EQ(urlForMessages(QUrl(QStringLiteral("https://user:pw@Sub.Example:8443/api/v1/client/TOKEN?flag=clash#x"))),
              QStringLiteral("https://sub.example:8443"));
}

// All three requests must be refused as InvalidRequest: one is no address, one has a scheme other
// than http or https, and one has a line break in a header name.
TEST_F(HttpTransportTest, RequestsThatCannotBeSentFailBeforeConnecting)
{
    // The listener would answer 200, so a bad header that got through would show up as a success.
    const auto listener = peer().listen({replyWith(httpReply(200, {}))});
    EXPECT_EQ(failureOf(client.httpGet(QStringLiteral("not a url"))).kind, HttpErrorKind::InvalidRequest);
    EXPECT_EQ(failureOf(client.httpGet(QStringLiteral("ftp://api.solvane.test/x"))).kind, HttpErrorKind::InvalidRequest);
    // A line break in a header name is refused, whereas in a value it is cleaned away.
    EXPECT_EQ(failureOf(client.httpGet(urlFor(listener, QStringLiteral("/")),
                                       HttpHeaders{{QStringLiteral("X-Bad\r\nInjected"), QStringLiteral("1")}}))
                  .kind,
              HttpErrorKind::InvalidRequest);
    // Only the header case is addressed to this listener, so this check speaks for that case.
    EXPECT_TRUE(peer().connections(listener.id).isEmpty());
}

TEST_F(HttpTransportTest, TheProcessWideClientIsCreatedByTheFirstRequest)
{
    // The fixture still owns the client, so the process-wide pointer has to be cleared before the
    // test ends or it would dangle. The checks in between are EXPECT, since a failed ASSERT would
    // return before the clearing.
    ResilientHttpClient::setInstance(&client);
    EXPECT_FALSE(client.isReady());
    const auto listener = peer().listen({replyWith(httpReply(200, QStringLiteral("first")))});
    // The free function has no client argument and must find the installed one. Its first request
    // is what makes that client ready.
    EXPECT_EQ(runTask(httpGet(urlFor(listener, QStringLiteral("/")))).body, QStringLiteral("first"));
    EXPECT_TRUE(client.isReady());
    ResilientHttpClient::setInstance(nullptr);
}

TEST_F(HttpTransportTest, ProxyVariablesOfTheEnvironmentAreIgnored)
{
    const QByteArray names[] = {"http_proxy", "HTTPS_PROXY", "ALL_PROXY"};
    // The fixture's client becomes ready only with its first request, so the variables are already
    // in place by then. A request that obeyed them would go to port 9 and not to the listener.
    for (const QByteArray &name : names)
        qputenv(name.constData(), "http://127.0.0.1:9");
    const auto listener = peer().listen({replyWith(httpReply(200, QStringLiteral("direct")))});
    const HttpResult result = runTask(client.httpGet(urlFor(listener, QStringLiteral("/"))));
    // Removed before the checks, because a failed ASSERT returns at once and would leave the
    // variables set for later tests.
    for (const QByteArray &name : names)
        qunsetenv(name.constData());
    EXPECT_EQ(result.body, QStringLiteral("direct"));
    // Served by the client path itself, not by the raw fallback after a failed proxy.
    const QList<QJsonObject> seen = peer().waitForConnections(listener.id, 1);
    ASSERT_EQ(seen.size(), 1);
    // The raw path writes this header into its requests, so its absence identifies the client
    // path.
    EXPECT_FALSE(loggedRequest(seen[0]).contains(QLatin1String("Connection: close")));
}

TEST(HttpHeaders, CleaningAndDefaults)
{
    // Tab, CR, LF, 0x1F and DEL (0x7F) all disappear, and the blanks at both ends are trimmed.
    EXPECT_EQ(sanitizeHeaderValue(QStringLiteral("\t a\x7f\r\nb\x1f  ")), QStringLiteral("ab"));
    // Text beyond ASCII and a space inside the value must survive the cleaning.
    EXPECT_EQ(sanitizeHeaderValue(QStringLiteral("令牌 x")), QStringLiteral("令牌 x"));
    const HttpHeaders merged = defaultHeaders(HttpHeaders{{QStringLiteral("user-agent"), QStringLiteral("Own/1")},
                                                          {QStringLiteral("Accept"), QStringLiteral("*/*")}});
    // The caller's entries keep their order and spelling, and no second User-Agent is added.
    EXPECT_EQ(merged.entries(), (QList<HttpHeaders::Entry>{{QStringLiteral("user-agent"), QStringLiteral("Own/1")},
                                                           {QStringLiteral("Accept"), QStringLiteral("*/*")}}));
    // Without a caller's value the default is filled in, and it is found whatever the case of the
    // name asked for.
    EXPECT_EQ(defaultHeaders({}).value(QStringLiteral("USER-AGENT")), QStringLiteral("Solvane/1.1.6 (macos)"));
}

} // namespace
} // namespace solvane::net
