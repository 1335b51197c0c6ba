// Refreshing user-added subscriptions against the loopback subscription server.

#include "engine/user_subscription_service.h"
#include "engine/user_subscription_store.h"
#include "net/http_error.h"
#include "security/secure_keys.h"
#include "security/secure_storage.h"

#include "subscription_test_env.h"
#include "support/subscription_bodies.h"

#include <QThreadPool>
#include <QTimer>

#include <gmock/gmock.h>

using solvane::engine::EmptySubscriptionError;
using solvane::engine::NodeList;
using solvane::engine::UserSubscription;
using solvane::engine::UserSubscriptionService;
using solvane::engine::UserSubscriptionStore;
using testing::ElementsAre;
using testing::IsEmpty;

namespace solvane::test {
namespace {

// The helpers look at a subscription from different sides: refresh() runs the task to its end and
// keeps only the nodes, listed() reads the list the service holds in memory, and storedList() goes
// past the service to what was saved.
class UserSubscriptionRefreshTest : public SubscriptionTest {
protected:
    // Looked up on every call, because restartProcess() resets the instance and a kept reference
    // could outlive it.
    static UserSubscriptionService &service() { return UserSubscriptionService::instance(); }

    // A stored subscription of the server's path.
    UserSubscription add(const QString &path, const QString &name)
    {
        UserSubscription record;
        record.id = service().newSubscriptionId();
        // The URL gets two blanks on either side, so each test that fetches also shows that
        // surrounding blanks do no harm.
        record.url = QStringLiteral("  %1  ").arg(server.url(path));
        record.name = name;
        record.addedAt = QDateTime::fromMSecsSinceEpoch(clock->nowMs());
        service().storeUserSubscription(record);
        return record;
    }

    // An unknown id marks the test as failed but does not stop it, and the caller gets an empty
    // record.
    static UserSubscription listed(const QString &id)
    {
        for (const UserSubscription &record : service().userSubscriptions()) {
            if (record.id == id)
                return record;
        }
        ADD_FAILURE() << "not listed: " << id.toStdString();
        return {};
    }

    // The stored list as a fresh process reads it.
    QList<UserSubscription> storedList()
    {
        UserSubscriptionStore store;
        return store.load();
    }

    // An exception thrown by the refresh comes out of this call, which the failure tests rely on.
    static NodeList refresh(const UserSubscription &record)
    {
        return runTask(service().refreshUserSubscription(record)).nodes;
    }
};

TEST_F(UserSubscriptionRefreshTest, ListAndClashDocumentGiveTheirNodesCountAndTime)
{
    struct Case {
        const char *path;
        QByteArray body;
        QStringList names;
    };
    // The link helpers take a count and a first number; even numbers give "VL" names and odd ones
    // "TR". Two links from 4 on are therefore "VL 4" and "TR 5".
    const std::vector<Case> cases{
        {"/base64", base64LinkList(3).toUtf8(), {"VL 0", "TR 1", "VL 2"}},
        {"/plain", linkList(2, 4).toUtf8(), {"VL 4", "TR 5"}},
        {"/clash", clashDocument(2).toUtf8(), {"SS 0", "SS 1"}},
    };
    // Without a stored cookie, the check below that none is sent would prove nothing.
    security::writeSecure(security::secure_keys::kPanelCookie, QStringLiteral("PHPSESSID=abc"));
    for (const Case &test : cases) {
        SCOPED_TRACE(test.path);
        server.setReply(test.path, {200, test.body});
        const UserSubscription record = add(test.path, QStringLiteral("Sub"));
        // Moves the clock past the time of adding, so an update time merely copied from addedAt
        // would be noticed.
        clock->advance(std::chrono::seconds(1));
        LogCapture log;

        // Calls the service directly instead of the helper, because the updated record is checked
        // as well as the nodes.
        const auto refresh = runTask(service().refreshUserSubscription(record));
        EXPECT_EQ(nodeNames(refresh.nodes), test.names);
        EXPECT_EQ(refresh.subscription.nodeCount, test.names.size());
        EXPECT_EQ(refresh.subscription.lastUpdatedAt, QDateTime::fromMSecsSinceEpoch(clock->nowMs()));
        EXPECT_EQ(service().nodesBySubscriptionId().value(record.id), refresh.nodes);
        // The records of earlier cases stay in the list, so the one just added is the last.
        EXPECT_EQ(storedList().last(), refresh.subscription);
        EXPECT_TRUE(log.contains(QStringLiteral("[UserSubscriptionService] Parsed %1 nodes from Sub").arg(test.names.size())));

        const SubscriptionServer::Request request = server.requests().last();
        EXPECT_EQ(request.headers.value("user-agent"), "ClashForWindows/0.20.39");
        EXPECT_FALSE(request.headers.contains("cookie")) << "the panel cookie stays with the panel";
    }
}

// One good refresh sets up nodes, count and time; each bad reply after it must leave all three
// alone. An error status arrives as HttpError, while a 200 reply without a single node arrives as
// EmptySubscriptionError.
TEST_F(UserSubscriptionRefreshTest, FailedRefreshKeepsEarlierNodesAndReportsTheFailure)
{
    struct Case {
        const char *name;
        SubscriptionServer::Reply reply;
        bool httpStatus; // else the body gave no node
    };
    const std::vector<Case> cases{
        {"error page", {404, "<html><body><h1>404 Not Found</h1></body></html>"}, true},
        {"server error", {502, "Bad Gateway"}, true},
        {"page that is no subscription", {200, "<html><body>Welcome</body></html>"}, false},
        {"empty body", {200, ""}, false},
    };
    // Providers put the account token in the path: texts name only scheme and host.
    const QString path = QStringLiteral("/api/v1/client/subscribe/acc0unt-t0ken");
    const UserSubscription record = add(path, QStringLiteral("Sub"));
    server.setReply(path, {200, base64LinkList(2).toUtf8()});
    const NodeList earlier = refresh(record);
    // Taken from the service after the good refresh, since `record` itself still has no count or
    // update time.
    const UserSubscription refreshed = listed(record.id);

    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        server.setReply(path, test.reply);
        // With the clock a minute on, a failed refresh that set a new update time would differ
        // from `refreshed`.
        clock->advance(std::chrono::minutes(1));
        LogCapture log;
        try {
            // The record passed in still has count 0, while the listed one has 2. Writing the
            // argument back on failure would therefore show up in the comparisons below.
            refresh(record);
            ADD_FAILURE() << "refresh succeeded";
        } catch (const net::HttpError &error) {
            EXPECT_TRUE(test.httpStatus) << error.what();
            EXPECT_EQ(error.status(), test.reply.status);
            // The base URL is followed at once by the closing bracket, so the text matches only if
            // the path was cut off.
            EXPECT_TRUE(error.text().contains(QStringLiteral("(GET %1)").arg(server.url(QString())))) << error.what();
            EXPECT_FALSE(error.text().contains(QLatin1String("t0ken"))) << error.what();
        } catch (const EmptySubscriptionError &) {
            EXPECT_FALSE(test.httpStatus);
        }
        EXPECT_TRUE(log.contains(QStringLiteral("[UserSubscriptionService] Failed to fetch subscription Sub: ")));
        EXPECT_FALSE(log.contains(QStringLiteral("t0ken")));
        EXPECT_EQ(service().nodesBySubscriptionId().value(record.id), earlier);
        EXPECT_EQ(listed(record.id), refreshed) << "count and time stay";
        EXPECT_EQ(storedList().first(), refreshed);
    }
}

TEST_F(UserSubscriptionRefreshTest, ShareLinkIsReadWithoutNetwork)
{
    UserSubscription record;
    record.id = service().newSubscriptionId();
    // The trailing line break stands for a link pasted with its line end; it must not spoil the
    // parse.
    record.url = vlessLink(9) + QStringLiteral("\n");
    record.addedAt = QDateTime::fromMSecsSinceEpoch(clock->nowMs());

    // Not stored yet, as when the free mode tries a subscription before adding it.
    const auto tried = runTask(service().refreshUserSubscription(record));
    EXPECT_THAT(nodeNames(tried.nodes), ElementsAre("VL 9"));
    EXPECT_EQ(tried.subscription.nodeCount, 1);
    EXPECT_TRUE(tried.subscription.lastUpdatedAt.has_value());
    EXPECT_THAT(server.requests(), IsEmpty());
    // Refreshing a record that is not in the list hands back the updated copy but does not add it;
    // storing is left to the caller.
    EXPECT_THAT(service().userSubscriptions(), IsEmpty());

    // Stores the returned copy, because only that one carries the count of 1 and the update time.
    service().storeUserSubscription(tried.subscription);
    EXPECT_THAT(storedList(), ElementsAre(tried.subscription));

    // A link with a known scheme whose content cannot be decoded gives no node, and so ends in the
    // same error as an empty page.
    record.url = QStringLiteral("vmess://not-base64-json");
    EXPECT_THROW(refresh(record), EmptySubscriptionError);
}

// The first run leaves "VL 0" and "TR 1". In the second, First changes to "VL 10" while Second
// answers 500 and keeps "TR 1", so the result mixes new and old nodes in list order and the run
// does not throw.
TEST_F(UserSubscriptionRefreshTest, RefreshAllKeepsEarlierNodesOfAFailedSubscription)
{
    server.setReply(QStringLiteral("/a"), {200, linkList(1).toUtf8()});
    server.setReply(QStringLiteral("/b"), {200, linkList(1, 1).toUtf8()});
    const UserSubscription first = add(QStringLiteral("/a"), QStringLiteral("First"));
    add(QStringLiteral("/b"), QStringLiteral("Second"));
    runTask(service().refreshAllUserSubscriptions());

    server.setReply(QStringLiteral("/a"), {200, linkList(1, 10).toUtf8()});
    server.setReply(QStringLiteral("/b"), {500, "down"});
    LogCapture log;
    const NodeList all = runTask(service().refreshAllUserSubscriptions());
    EXPECT_THAT(nodeNames(all), ElementsAre("VL 10", "TR 1"));
    EXPECT_EQ(nodeNames(service().allSubscriptionNodes()), nodeNames(all));
    // This is the text a single failed refresh logs too; the next one is logged for the run over
    // the whole list.
    EXPECT_TRUE(log.contains(QStringLiteral("[UserSubscriptionService] Failed to fetch subscription Second: HTTP 500")));
    EXPECT_TRUE(log.contains(QStringLiteral("[UserSubscriptionService] Refresh failed for Second: HTTP 500")));
    EXPECT_EQ(listed(first.id).nodeCount, 1);
}

TEST_F(UserSubscriptionRefreshTest, ChangingTheListDuringRefreshAllLosesNothingElse)
{
    const QStringList paths{"/a", "/b", "/c", "/d"};
    // The numbers start at 0, 10, 20 and 30, so nodes of different subscriptions can never compare
    // equal.
    for (int i = 0; i < paths.size(); ++i)
        server.setReply(paths[i], {200, linkList(2, i * 10).toUtf8()});
    const UserSubscription a = add(QStringLiteral("/a"), QStringLiteral("A"));
    const UserSubscription b = add(QStringLiteral("/b"), QStringLiteral("B"));
    const UserSubscription c = add(QStringLiteral("/c"), QStringLiteral("C"));
    server.hold(QStringLiteral("/b"));

    auto running = service().refreshAllUserSubscriptions();
    // Once the request for /b is waiting at the server, the run is surely under way, and the
    // changes below fall in its middle.
    ASSERT_TRUE(waitUntil([&] { return server.waiting(QStringLiteral("/b")) == 1; }));
    // The reply for B arrives after its removal and must bring back neither the record nor its
    // nodes.
    service().removeUserSubscription(b.id);
    const UserSubscription d = add(QStringLiteral("/d"), QStringLiteral("D"));
    server.release(QStringLiteral("/b"));
    const NodeList all = runTask(std::move(running));

    // A and C give two nodes each, which makes the 4 checked next; the two fetched for B are
    // dropped.
    EXPECT_EQ(all, service().nodesBySubscriptionId().value(a.id) + service().nodesBySubscriptionId().value(c.id));
    EXPECT_EQ(all.size(), 4);
    EXPECT_FALSE(service().nodesBySubscriptionId().contains(b.id));
    EXPECT_EQ(server.requestCount(QStringLiteral("/d")), 0) << "added after the walk began";
    const QList<UserSubscription> stored = storedList();
    // The run saves counts while the list has changed under it. Were it to write back the list it
    // started with, B would return and D would be lost.
    ASSERT_THAT(idsOf(stored), ElementsAre(a.id, c.id, d.id));
    EXPECT_EQ(stored[0].nodeCount, 2);
    EXPECT_EQ(stored[1].nodeCount, 2);
    EXPECT_EQ(stored[2].nodeCount, 0);
}

// The parse of a large subscription runs in a worker: the UI thread's timers
// keep firing while it runs.
TEST_F(UserSubscriptionRefreshTest, TimersKeepFiringWhileTenThousandNodesAreParsed)
{
    constexpr int kNodes = 10'000;
    server.setReply(QStringLiteral("/large"), {200, base64LinkList(kNodes).toUtf8()});
    const UserSubscription record = add(QStringLiteral("/large"), QStringLiteral("Large"));

    // Needs no lock: the timer fires in the test's own thread, inside the event loop that runs
    // while the task is awaited.
    int ticksDuringWorkerParse = 0;
    QTimer ticker;
    ticker.setInterval(2);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Leaves out ticks that fall while no pool thread is busy, such as when only the reply is
        // awaited. The parse has to run in the global pool to be counted here.
        if (QThreadPool::globalInstance()->activeThreadCount() > 0)
            ++ticksDuringWorkerParse;
    });
    ticker.start();
    const NodeList nodes = refresh(record);
    ticker.stop();

    EXPECT_EQ(nodes.size(), kNodes);
    // Three ticks at 2 ms need a parse of roughly 6 ms, hence the long list. A parse in the
    // timer's own thread would hold the ticks back until it was over.
    EXPECT_GE(ticksDuringWorkerParse, 3);
}

} // namespace
} // namespace solvane::test
