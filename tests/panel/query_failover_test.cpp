// Failover of queries over the entry points, on both transport paths.
#include "support/query_test_env.h"

#include "net/http_error.h"
#include "panel/action_client.h"
#include "panel/encrypted_http.h"
#include "panel/encrypted_http_exception.h"
#include "panel/middleware_manager.h"

#include <gtest/gtest.h>

namespace solvane::test {
namespace {

using panel::EncryptedHttp;
using panel::EncryptedHttpException;

// The scripted rules and the request log both use this one path, so a fault and the trail it
// leaves speak of the same requests.
constexpr const char *kFailoverQueryPath = "/api/v2/query";
using Trail = std::vector<std::pair<int, std::string>>;

// Blocks until the action is done. Errors pass out unchanged, so a test sees which exception type
// the failover ended in.
util::Json call() { return runTask(panel::callAction(QStringLiteral("user.info"), util::Json::object())); }

// Candidates: node 0 (current), node 1 (healthy), node 2 (built-in).
class QueryFailoverTest : public PanelEnvironment {
protected:
    void SetUp() override
    {
        // The base set-up runs first, because the lines after it replace the endpoints it may have
        // filled.
        PanelEnvironment::SetUp();
        endpoints.current = node(0);
        endpoints.healthy = {node(1)};
        // Node 0 is also the current entry point. Repeats are dropped from the candidates, so the
        // order tried is 0, 1, 2 and not 0, 1, 0, 2.
        endpoints.defaults = {node(0), node(2)};
    }

    // A fault of one node; faults are scripted before answerQueries().
    void fault(int nodeIndex, const std::string &via, util::Json rule)
    {
        rule["match"] = {{"path", kFailoverQueryPath}, {"node", nodeIndex}};
        // With an empty via the rule names no path, so it hits the node's client path and its raw
        // path alike.
        if (!via.empty())
            rule["match"]["via"] = via;
        panel.addRule(std::move(rule));
    }

    void answerQueries()
    {
        // This match names no node and so also fits requests meant for a fault. That is why the
        // faults have to be in place before it.
        panel.addRule({{"match", {{"path", kFailoverQueryPath}}}, {"reply", {{"c", 0}, {"d", {{"ok", true}}}}}});
    }

    // The nodes that received the query, in order, with the path it came by.
    // Repeats in a row are one step: the HTTP library may send a request again
    // on a fresh connection when a kept-alive one was reset.
    Trail trail()
    {
        Trail seen;
        for (const auto &request : panel.requests(kFailoverQueryPath)) {
            const std::pair<int, std::string> step{request["node"].get<int>(), request["via"].get<std::string>()};
            // Only the previous step is compared. Requests 0 client, 0 client, 0 raw become two
            // steps, while a later return to an earlier node would still show up as a new one.
            if (seen.empty() || seen.back() != step)
                seen.push_back(step);
        }
        return seen;
    }

    EncryptedHttpException queryError()
    {
        // Other exception types are not caught here and fail the calling test by themselves.
        try {
            call();
        } catch (const EncryptedHttpException &error) {
            return error;
        }
        ADD_FAILURE() << "no EncryptedHttpException";
        // ADD_FAILURE does not leave the function, so a value is still needed. No test expects
        // -999, so the caller's check of the code fails as well.
        return EncryptedHttpException({}, -999);
    }
};

TEST_F(QueryFailoverTest, CandidatesInOrderTrimmedAndOnce)
{
    endpoints.current = QStringLiteral(" https://a ");
    endpoints.healthy = {QStringLiteral("https://b"), QString(), QStringLiteral("https://a")};
    endpoints.unhealthy = {QStringLiteral("https://c"), QStringLiteral("  ")};
    endpoints.defaults = {QStringLiteral("https://d"), QStringLiteral("https://b"), QStringLiteral("https://e")};
    EXPECT_EQ(EncryptedHttp::instance().failoverCandidates(),
              (QStringList{"https://a", "https://b", "https://c", "https://d", "https://e"}));
}

TEST_F(QueryFailoverTest, RawPathStatusesMoveOnUntilAFinalAnswer)
{
    for (int n = 0; n < 3; ++n)
        forceRawPath(n);
    // On the raw path 503 and 502 send the query on to the next candidate, while 404 ends the
    // search although it is an error too.
    fault(0, "raw", {{"status", 503}});
    fault(1, "raw", {{"status", 502}});
    fault(2, "raw", {{"status", 404}});
    LogCapture log;
    const EncryptedHttpException error = queryError();
    EXPECT_EQ(error.code(), 404);
    EXPECT_EQ(error.message(), "HTTP 404");
    // A node that gives a final answer counts as a success even when that answer is 404: it was
    // reachable and replied. Only the two nodes that were passed over count as failures.
    EXPECT_EQ(endpoints.failures, (QStringList{node(0), node(1)}));
    EXPECT_EQ(endpoints.successes, QStringList{node(2)});
    EXPECT_EQ(trail(), (Trail{{0, "client"}, {0, "raw"}, {1, "client"}, {1, "raw"}, {2, "client"}, {2, "raw"}}));
    EXPECT_TRUE(log.contains(QStringLiteral("[EncryptedHttp] Retryable middleware status 503 from %1, trying next candidate")
                                 .arg(node(0))));
    EXPECT_TRUE(log.contains(QStringLiteral("[EncryptedHttp] v2 query user.info -> %1/api/v2/query, status=502")
                                 .arg(node(1))));
}

TEST_F(QueryFailoverTest, TheLastCandidatesRetryableStatusIsTheAnswer)
{
    for (int n = 0; n < 3; ++n) {
        forceRawPath(n);
        // 408 would normally move the query on. At node 2 no candidate is left, so the status
        // itself reaches the caller, and node 2 is still marked as failed.
        fault(n, "raw", {{"status", 408}});
    }
    const EncryptedHttpException error = queryError();
    EXPECT_EQ(error.code(), 408);
    EXPECT_EQ(error.message(), "HTTP 408");
    EXPECT_EQ(endpoints.failures, (QStringList{node(0), node(1), node(2)}));
}

TEST_F(QueryFailoverTest, ARawPathAnswerAfterAResetIsUsed)
{
    // The raw path belongs to the same candidate: its answer makes node 0 a success, and no
    // failure is recorded for the client path.
    forceRawPath(0);
    answerQueries();
    EXPECT_EQ(call(), (util::Json{{"ok", true}}));
    EXPECT_EQ(trail(), (Trail{{0, "client"}, {0, "raw"}}));
    EXPECT_EQ(endpoints.successes, QStringList{node(0)});
}

TEST_F(QueryFailoverTest, ConnectionFailuresOnBothPathsMoveToTheNextCandidate)
{
    fault(0, "", {{"reset", true}}); // the client path and then the raw path are reset
    answerQueries();
    LogCapture log;
    EXPECT_EQ(call(), (util::Json{{"ok", true}}));
    EXPECT_EQ(trail(), (Trail{{0, "client"}, {0, "raw"}, {1, "client"}}));
    // Two paths were reset, but the node is marked once, after both have failed.
    EXPECT_EQ(endpoints.failures, QStringList{node(0)});
    EXPECT_EQ(endpoints.successes, QStringList{node(1)});
    EXPECT_TRUE(log.contains(QStringLiteral("[EncryptedHttp] Retryable middleware transport error from %1: ").arg(node(0))));
    EXPECT_TRUE(log.contains(QStringLiteral(". Trying next candidate")));
}

TEST_F(QueryFailoverTest, AnEntryPointThatNeverAnswersIsLeftAfterTheTimeLimit)
{
    fault(0, "", {{"hang", 10}});
    answerQueries();
    EXPECT_EQ(call(), (util::Json{{"ok", true}}));
    EXPECT_EQ(endpoints.failures, QStringList{node(0)});
    // Only the last step is compared, so the test does not depend on which of node 0's paths were
    // tried before the limit.
    EXPECT_EQ(trail().back(), (std::pair<int, std::string>{1, "client"}));
}

TEST_F(QueryFailoverTest, AClientPathErrorStatusIsRaisedAtOnceAndServerErrorsCountAgainstTheNode)
{
    struct Case {
        int status;
        bool nodeFailed;
    };
    // Unlike on the raw path, no status here leads to another candidate, not even 503. The status
    // decides only whether the node is marked: 500, 503 and 408 count against it, 403 and 404 do
    // not.
    for (const Case c : {Case{503, true}, Case{500, true}, Case{408, true}, Case{404, false}, Case{403, false}}) {
        SCOPED_TRACE(c.status);
        // The cases share one fixture, so rules, requests and failures of the previous case must
        // go first. The successes need no clearing because they have to stay empty throughout.
        panel.clearRules();
        panel.clearRequests();
        endpoints.failures.clear();
        fault(0, "client", {{"status", c.status}});
        answerQueries();
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const net::HttpError &error) {
            EXPECT_EQ(error.kind(), net::HttpErrorKind::Status);
            EXPECT_EQ(error.status(), c.status);
        }
        EXPECT_EQ(trail(), (Trail{{0, "client"}}));
        EXPECT_EQ(endpoints.failures, c.nodeFailed ? QStringList{node(0)} : QStringList{});
        // A 404 or 403 on this path leaves the node unmarked in either direction.
        EXPECT_TRUE(endpoints.successes.isEmpty());
    }
}

// Forwards to a real manager, whose background start-up the test leaves out.
class ManagerEndpoints : public panel::MiddlewareEndpoints {
public:
    // Keeps a reference only, so the manager has to outlive this object.
    explicit ManagerEndpoints(panel::MiddlewareManager &manager)
        : m_manager(manager)
    {
    }
    QString defaultApiBaseUrl() const override { return m_manager.defaultApiBaseUrl(); }
    QString currentMiddlewareUrl() const override { return m_manager.currentMiddlewareUrl(); }
    QStringList healthyNodeUrls() const override { return m_manager.healthyNodeUrls(); }
    QStringList unhealthyNodeUrls() const override { return m_manager.unhealthyNodeUrls(); }
    QStringList defaultMiddlewareUrls() const override { return m_manager.defaultMiddlewareUrls(); }
    void initMiddleware() override {}
    void markNodeSuccess(const QString &url) override { m_manager.markNodeSuccess(url); }
    void markNodeFailure(const QString &url) override { m_manager.markNodeFailure(url); }

private:
    panel::MiddlewareManager &m_manager;
};

TEST_F(QueryFailoverTest, AnEntryPointAnsweringServerErrorsIsLeftForAHealthyOne)
{
    panel::MiddlewareManager manager(panel::MiddlewareEntryPoints{node(0), QString()});
    manager.addDefaultNode();
    ASSERT_TRUE(manager.addMiddlewareNode(node(1)));
    // The delay makes node 1 the slower one, so the latency check leaves node 0 current. Without
    // it the starting point asserted below would depend on chance.
    panel.command({{"cmd", "set_health"}, {"node", 1}, {"state", "slow"}, {"seconds", 0.3}});
    runTask(manager.checkAllNodeLatencies());
    ASSERT_EQ(manager.currentMiddlewareUrl(), node(0));
    ManagerEndpoints managed(manager);
    // From here on queries report their results to the manager instead of the recording endpoints
    // of the fixture.
    panel::MiddlewareEndpoints::setInstance(&managed);

    // Its health check still answers, so only the queries' failures tell.
    fault(0, "client", {{"status", 503}});
    answerQueries();
    // Each call stops at node 0's 503 without trying node 1, and so adds exactly one failure. The
    // manager changes the current node once the limit is reached.
    for (int attempt = 0; attempt < panel::MiddlewareNode::kFailuresUntilUnhealthy; ++attempt)
        EXPECT_THROW(call(), net::HttpError) << attempt;
    EXPECT_EQ(manager.currentMiddlewareUrl(), node(1));
    EXPECT_EQ(call(), (util::Json{{"ok", true}}));
    EXPECT_EQ(trail().back(), (std::pair<int, std::string>{1, "client"}));
    // The wrapper is a local object, so the fixture's endpoints are put back before it is
    // destroyed.
    panel::MiddlewareEndpoints::setInstance(&endpoints);
}

TEST_F(QueryFailoverTest, AllCandidatesFailingAtTheConnectionRaisesTheLastError)
{
    for (int n = 0; n < 3; ++n)
        fault(n, "", {{"reset", true}});
    // With no answer from any node there is no status to report, so the transport error itself
    // comes out rather than an EncryptedHttpException.
    EXPECT_THROW(call(), net::TransportException);
    EXPECT_EQ(endpoints.failures, (QStringList{node(0), node(1), node(2)}));
}

TEST_F(QueryFailoverTest, NoCandidateAtAll)
{
    // All the sources the fixture fills are emptied, and the default API address too. The result
    // is then an error with code 0, before any request could have a status.
    endpoints.defaultApi.clear();
    endpoints.current.clear();
    endpoints.healthy.clear();
    endpoints.defaults.clear();
    const EncryptedHttpException error = queryError();
    EXPECT_EQ(error.code(), 0);
    EXPECT_EQ(error.message(), "No middleware available");
}

TEST(QueryRetryableErrors, ConnectionFailuresOnlyAreRetried)
{
    using net::HttpError;
    using net::HttpErrorKind;
    // The parameter is taken by value with its own type, so the exception pointer holds the
    // concrete class. A base class parameter would slice it and hide the kind.
    const auto retryable = [](auto error) { return EncryptedHttp::isRetryableError(std::make_exception_ptr(error)); };
    EXPECT_TRUE(retryable(net::TransportException(net::HttpErrorKind::ConnectFailed, "POST", QUrl("https://x"), 111,
                                                      "Connection refused")));
    EXPECT_TRUE(retryable(net::HttpError(net::HttpErrorKind::Timeout, "timed out")));
    EXPECT_TRUE(retryable(net::HttpError(net::HttpErrorKind::ConnectionReset, "connection reset")));
    EXPECT_TRUE(retryable(net::HttpError(net::HttpErrorKind::Tls, "tls handshake failed")));
    // A status means the server did answer, so even 503 is no connection failure in this check.
    EXPECT_FALSE(retryable(net::HttpError(net::HttpErrorKind::Status, "HTTP 503", 503)));
    EXPECT_FALSE(retryable(net::HttpError(net::HttpErrorKind::InvalidRequest, "invalid URL")));
    // Exceptions of other types are judged by their text, and capitals such as TIMED OUT do not
    // prevent a match.
    EXPECT_TRUE(retryable(std::runtime_error("Connection reset by peer")));
    EXPECT_TRUE(retryable(std::runtime_error("operation TIMED OUT")));
    EXPECT_FALSE(retryable(std::runtime_error("bad things")));
}

} // namespace
} // namespace solvane::test
