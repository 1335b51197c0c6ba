/*
 * Tests how a subscription becomes a node list and which copies are kept on the way. The panel or
 * a stored URL leads to the content, the content is parsed into nodes, and copies of the nodes,
 * content and URL stay in a shared cache, with the URL also encrypted in storage. Tests seed some
 * of these copies with different lists, so the names that come back tell which one answered. The
 * manual clock sets the age of the copies and also releases delayed panel answers. A clear that
 * falls inside a running fetch has to leave nothing stored.
 */
#include "engine/subscription_node_service.h"
#include "panel/encrypted_http_exception.h"
#include "panel/panel_data_cache.h"
#include "platform/paths.h"
#include "security/secure_keys.h"
#include "security/secure_storage.h"

#include "subscription_test_env.h"
#include "support/subscription_bodies.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>

using namespace std::chrono_literals;
using solvane::engine::NodeFetchError;
using solvane::engine::NodeList;
using solvane::engine::SubscriptionNodeService;
using solvane::panel::PanelDataCache;
using testing::ElementsAre;
using testing::IsEmpty;

namespace solvane::test {
namespace {

// Marks a URL that carries the subscription text itself after the prefix, so its nodes are read
// without a download.
const QString kPseudoPrefix = QStringLiteral("tern-v2-raw://");
// The preference behind the secure value. Tests read it directly to see the stored form, where
// readSecure would give the plain text.
const QString kSecureUrlPreference = QStringLiteral("secure_") + security::secure_keys::kSubscriptionUrl;

SubscriptionNodeService &nodeService() { return SubscriptionNodeService::instance(); }
PanelDataCache &cache() { return PanelDataCache::instance(); }

NodeList nodesOf(const QString &content) { return SubscriptionNodeService::parseSubscriptionContent(content); }

// A fetch that succeeds returns a marker text, so it shows up as a mismatch with the expected
// message.
QString fetchFailure(bool forceRefresh = false)
{
    try {
        runTask(nodeService().fetchNodes(forceRefresh));
    } catch (const NodeFetchError &error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("<no failure>");
}

using SubscriptionCacheTest = SubscriptionTest;
using NodeServiceTest = SubscriptionTest;

TEST_F(SubscriptionCacheTest, EachSlotIsFreshUpToItsLimitAndClearedOnceOlder)
{
    struct Slot {
        const char *name;
        std::chrono::hours limit;
        std::function<void()> store;
        std::function<bool()> readFresh;
        // Nodes have a read that ignores age, which can show that the old value is really gone.
        // For content and URL the fresh read has to serve for both checks.
        std::function<bool()> holdsValue;
    };
    const NodeList nodes = nodesOf(linkList(2));
    const std::vector<Slot> cacheSlots{
        {"nodes", 4h, [&] { cache().storeCachedNodes(nodes); }, [] { return cache().freshCachedNodes().has_value(); },
         [] { return cache().cachedNodes().has_value(); }},
        {"content", 6h, [] { cache().storeSubscriptionContent(QStringLiteral("body")); },
         [] { return cache().freshSubscriptionContent().has_value(); },
         [] { return cache().freshSubscriptionContent().has_value(); }},
        {"url", 12h, [] { cache().storeSubscriptionUrl(QStringLiteral("tern-v2-raw://x")); },
         [] { return cache().freshSubscriptionUrl().has_value(); }, [] { return cache().freshSubscriptionUrl().has_value(); }},
    };
    for (const Slot &slot : cacheSlots) {
        SCOPED_TRACE(slot.name);
        // Stored just before the clock moves, so the hours spent on earlier slots do not age this
        // one.
        slot.store();
        clock->advance(slot.limit);
        EXPECT_TRUE(slot.readFresh()) << "exactly at the limit is still fresh";
        clock->advance(1ms);
        EXPECT_FALSE(slot.readFresh());
        // Age alone does not remove nodes: fastLoadNodes still gives a five-hour-old list. The
        // stale read above clears them, so this check has to come second.
        EXPECT_FALSE(slot.holdsValue()) << "the old value is cleared";
    }
    EXPECT_TRUE(cache().cachedNodesExpired());
}

TEST_F(NodeServiceTest, FastLoadGivesCachedNodesOfAnyAgeWithTheirExpiry)
{
    const NodeList cached = nodesOf(linkList(2));
    cache().storeCachedNodes(cached);
    // The content names other nodes than the cached list. linkList numbers from its second
    // argument, with VL for even and TR for odd numbers, so 3 from 10 gives VL 10, TR 11 and VL
    // 12.
    cache().storeSubscriptionContent(linkList(3, 10));

    clock->advance(3h);
    auto fast = runTask(nodeService().fastLoadNodes());
    EXPECT_EQ(fast.nodes, cached);
    EXPECT_FALSE(fast.expired);

    // Now five hours in all: past the four-hour limit of the nodes, but within the six hours of
    // the content.
    clock->advance(2h);
    fast = runTask(nodeService().fastLoadNodes());
    EXPECT_EQ(fast.nodes, cached);
    EXPECT_TRUE(fast.expired);
    EXPECT_THAT(panel.actions, IsEmpty());

    // The five-hour-old list is dropped; the content, cached less than six
    // hours ago, is parsed again and becomes the new list.
    const auto reparsed = runTask(nodeService().getCachedNodes());
    ASSERT_TRUE(reparsed.has_value());
    EXPECT_THAT(nodeNames(*reparsed), ElementsAre("VL 10", "TR 11", "VL 12"));
    // The new list counts its age from the parse, not from the older content it was made of.
    EXPECT_FALSE(cache().cachedNodesExpired());
}

TEST_F(NodeServiceTest, RawSubscriptionIsParsedAndItsUrlKeptEncryptedAcrossRestarts)
{
    const QString raw = base64LinkList(3);
    panel.answer = [&] { return util::Json{{"raw", raw.toStdString()}}; };

    const NodeList nodes = runTask(nodeService().fetchNodes());
    EXPECT_THAT(nodeNames(nodes), ElementsAre("VL 0", "TR 1", "VL 2"));
    EXPECT_THAT(panel.actions, ElementsAre("user.sub"));
    // The content is kept as it was received, still in base64, and the pseudo URL wraps that same
    // text.
    EXPECT_EQ(cache().freshSubscriptionContent(), raw);
    EXPECT_EQ(cache().freshSubscriptionUrl(), kPseudoPrefix + raw);

    // The pseudo URL holds every credential: only its encrypted form is stored.
    const QString stored = preferences().getString(kSecureUrlPreference).value_or(QString());
    EXPECT_TRUE(stored.startsWith(QStringLiteral("ENC:")));
    EXPECT_FALSE(stored.contains(raw));
    EXPECT_FALSE(preferences().contains(SubscriptionNodeService::kLegacyUrlPreference));

    restartProcess();
    // The panel would now fail if asked, so the equal nodes can only come from the URL left in
    // storage.
    panel.answer = []() -> util::Json { throw panel::EncryptedHttpException(QStringLiteral("offline"), 500); };
    EXPECT_EQ(runTask(nodeService().fetchNodes()), nodes);
    EXPECT_EQ(panel.actions.size(), 1) << "the stored URL is used without asking the panel";
}

TEST_F(NodeServiceTest, PlainUrlOfOlderVersionsMovesIntoSecureStorage)
{
    // Only the old plain preference is filled. The fetch has to use it, write the encrypted copy
    // and then leave no plain one behind.
    preferences().setString(SubscriptionNodeService::kLegacyUrlPreference, kPseudoPrefix + linkList(2));

    EXPECT_THAT(nodeNames(runTask(nodeService().fetchNodes())), ElementsAre("VL 0", "TR 1"));
    EXPECT_THAT(panel.actions, IsEmpty());
    EXPECT_FALSE(preferences().contains(SubscriptionNodeService::kLegacyUrlPreference));
    EXPECT_EQ(security::readSecure(security::secure_keys::kSubscriptionUrl), kPseudoPrefix + linkList(2));
}

TEST_F(NodeServiceTest, AccountWithoutSubscriptionContentHasNoNodes)
{
    for (const util::Json &answer : {util::Json::object(), util::Json{{"raw", ""}}, util::Json{{"raw", nullptr}}}) {
        SCOPED_TRACE(answer.dump());
        // Restarted and cleared for each answer, so nothing from an earlier round can supply
        // nodes. Each answer gives an empty list, not an error.
        restartProcess();
        nodeService().clearNodeCache();
        panel.answer = [&] { return answer; };
        EXPECT_THAT(runTask(nodeService().fetchNodes()), IsEmpty());
        EXPECT_FALSE(cache().cachedNodes().has_value()) << "an empty result stores nothing";
    }
}

TEST_F(NodeServiceTest, FailuresFallBackToStaleNodesElseReportTheCause)
{
    panel.answer = []() -> util::Json { throw panel::EncryptedHttpException(QStringLiteral("登录已过期"), 401); };
    EXPECT_EQ(fetchFailure(), QStringLiteral("Failed to fetch nodes: 登录已过期"));

    const NodeList stale = nodesOf(linkList(2));
    cache().storeCachedNodes(stale);
    // Five hours is past the four-hour limit, so the panel is asked a second time, and only after
    // it fails is the old list returned.
    clock->advance(5h);
    EXPECT_EQ(runTask(nodeService().fetchNodes()), stale);
    EXPECT_EQ(panel.actions.size(), 2);
}

TEST_F(NodeServiceTest, RealSubscriptionUrlIsDownloadedWithTheClientNameAndPanelCookie)
{
    struct Case {
        const char *name;
        SubscriptionServer::Reply reply;
        QStringList nodes;
        QString failure;
    };
    const std::vector<Case> cases{
        {"base64 list", {200, base64LinkList(2).toUtf8()}, {"VL 0", "TR 1"}, {}},
        {"clash document", {200, clashDocument(2).toUtf8()}, {"SS 0", "SS 1"}, {}},
        {"error page", {404, "<html><body>Not Found</body></html>"}, {}, "Failed to fetch nodes: Failed to download subscription"},
        {"empty body", {200, ""}, {}, "Failed to fetch nodes: Failed to download subscription"},
    };
    security::writeSecure(security::secure_keys::kPanelCookie, QStringLiteral("PHPSESSID=abc"));
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Clearing also removes the stored URL, so it has to come before the new one is written.
        // The cookie is written once before the loop and still sent in each round, so clearing
        // leaves it alone.
        nodeService().clearNodeCache();
        // Gives each case its own path, for example /sub/base64-list?token=t0k.
        const QString path = QStringLiteral("/sub/%1?token=t0k").arg(test.name).replace(QLatin1Char(' '), QLatin1Char('-'));
        server.setReply(path, test.reply);
        security::writeSecure(security::secure_keys::kSubscriptionUrl, server.url(path));

        if (test.failure.isEmpty())
            EXPECT_EQ(nodeNames(runTask(nodeService().fetchNodes())), test.nodes);
        else
            EXPECT_EQ(fetchFailure(), test.failure);
        const SubscriptionServer::Request request = server.requests().last();
        EXPECT_EQ(request.path, path);
        EXPECT_EQ(request.headers.value("user-agent"), "ClashForWindows/0.20.39");
        EXPECT_EQ(request.headers.value("cookie"), "PHPSESSID=abc");
    }
    EXPECT_THAT(panel.actions, IsEmpty());
}

TEST_F(NodeServiceTest, ShareLinkUrlIsItsOwnContent)
{
    // A URL that is itself a share link is parsed directly, and the server sees no request.
    cache().storeSubscriptionUrl(vlessLink(7));
    EXPECT_THAT(nodeNames(runTask(nodeService().fetchNodes())), ElementsAre("VL 7"));
    EXPECT_THAT(server.requests(), IsEmpty());
}

TEST_F(NodeServiceTest, ForcedFetchSkipsOnlyTheFreshNodes)
{
    cache().storeCachedNodes(nodesOf(linkList(1)));
    // The URL leads to another node than the cached list. The plain fetch answers VL 0 from the
    // fresh nodes; the forced one passes them by but still uses this cached URL and gives TR 5.
    cache().storeSubscriptionUrl(kPseudoPrefix + linkList(1, 5));

    EXPECT_THAT(nodeNames(runTask(nodeService().fetchNodes())), ElementsAre("VL 0"));
    EXPECT_THAT(nodeNames(runTask(nodeService().fetchNodes(true))), ElementsAre("TR 5"));
    EXPECT_THAT(nodeNames(*cache().cachedNodes()), ElementsAre("TR 5"));
}

TEST_F(NodeServiceTest, RefreshAsksThePanelAfreshAndKeepsEveryCopyWhenItFails)
{
    // Fresh copies of an older subscription: a refresh passes them by.
    cache().storeCachedNodes(nodesOf(linkList(1)));
    cache().storeSubscriptionContent(linkList(1));
    cache().storeSubscriptionUrl(kPseudoPrefix + linkList(1));
    security::writeSecure(security::secure_keys::kSubscriptionUrl, kPseudoPrefix + linkList(1));

    panel.answer = []() -> util::Json { throw panel::EncryptedHttpException(QStringLiteral("网络连接失败"), -1); };
    // Written out because fetchFailure runs fetchNodes, which would be satisfied by the fresh
    // copies that a refresh ignores.
    try {
        runTask(nodeService().refreshNodes());
        ADD_FAILURE() << "a refresh without the panel succeeded";
    } catch (const NodeFetchError &error) {
        EXPECT_STREQ(error.what(), "Failed to fetch nodes: 网络连接失败");
    }
    // The old copies may be replaced only once the new answer is in, so a failed refresh leaves
    // the user with the nodes held before.
    EXPECT_THAT(nodeNames(*cache().cachedNodes()), ElementsAre("VL 0"));
    EXPECT_EQ(cache().freshSubscriptionContent(), linkList(1));
    EXPECT_EQ(security::readSecure(security::secure_keys::kSubscriptionUrl), kPseudoPrefix + linkList(1));

    panel.answer = [] { return util::Json{{"raw", linkList(2, 5).toStdString()}}; };
    EXPECT_THAT(nodeNames(runTask(nodeService().refreshNodes())), ElementsAre("TR 5", "VL 6"));
    EXPECT_THAT(nodeNames(*cache().cachedNodes()), ElementsAre("TR 5", "VL 6"));
    EXPECT_EQ(cache().freshSubscriptionContent(), linkList(2, 5));
    EXPECT_EQ(security::readSecure(security::secure_keys::kSubscriptionUrl), kPseudoPrefix + linkList(2, 5));

    // The account signs out while the panel answers: nothing is kept.
    panel.delay = 1s;
    // The task starts running at the call and stops at the delayed panel answer, so the clear
    // falls in the middle of it. Moving the clock then lets it finish: the caller still gets its
    // nodes, but they are not stored.
    auto late = nodeService().refreshNodes();
    nodeService().clearNodeCache();
    clock->advance(1s);
    EXPECT_THAT(nodeNames(runTask(std::move(late))), ElementsAre("TR 5", "VL 6"));
    EXPECT_FALSE(cache().cachedNodes().has_value());
    EXPECT_FALSE(preferences().contains(kSecureUrlPreference));
}

TEST_F(NodeServiceTest, ClearNodeCacheRemovesEveryCopy)
{
    cache().storeCachedNodes(nodesOf(linkList(1)));
    cache().storeSubscriptionContent(linkList(1));
    cache().storeSubscriptionUrl(kPseudoPrefix + linkList(1));
    security::writeSecure(security::secure_keys::kSubscriptionUrl, kPseudoPrefix + linkList(1));
    preferences().setString(SubscriptionNodeService::kLegacyUrlPreference, kPseudoPrefix + linkList(1));
    preferences().setInt(SubscriptionNodeService::kLegacyUpdatePreference, 1);
    QDir().mkpath(platform::Paths::documentsDir());
    const QString legacyFile = QDir(platform::Paths::documentsDir()).filePath(SubscriptionNodeService::kLegacySubscriptionFile);
    QFile file(legacyFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // An empty file is enough, since only its existence is checked. It is closed first because
    // some platforms refuse to delete an open file.
    file.close();

    nodeService().clearNodeCache();

    EXPECT_FALSE(cache().cachedNodes().has_value());
    EXPECT_FALSE(cache().freshSubscriptionContent().has_value());
    EXPECT_FALSE(cache().freshSubscriptionUrl().has_value());
    EXPECT_FALSE(preferences().contains(kSecureUrlPreference));
    EXPECT_FALSE(preferences().contains(SubscriptionNodeService::kLegacyUrlPreference));
    EXPECT_FALSE(preferences().contains(SubscriptionNodeService::kLegacyUpdatePreference));
    EXPECT_FALSE(QFile::exists(legacyFile));
}

TEST_F(NodeServiceTest, FetchRunningAcrossAClearKeepsNothing)
{
    // The panel answers late: the account signs out meanwhile.
    panel.delay = 1s;
    panel.answer = [] { return util::Json{{"raw", linkList(1).toStdString()}}; };
    auto fromPanel = nodeService().fetchNodes();
    nodeService().clearNodeCache();
    clock->advance(1s);
    EXPECT_THAT(nodeNames(runTask(std::move(fromPanel))), ElementsAre("VL 0"));

    // The download answers late.
    server.setReply(QStringLiteral("/late"), {200, linkList(1, 3).toUtf8()});
    // The held reply keeps the download open until release, so the clear can be placed in the
    // middle of it.
    server.hold(QStringLiteral("/late"));
    security::writeSecure(security::secure_keys::kSubscriptionUrl, server.url(QStringLiteral("/late")));
    auto fromServer = nodeService().fetchNodes();
    // Waits until the request has reached the server; otherwise the clear could run before the
    // download began. Nodes wrongly kept from the first half would answer this fetch at once, and
    // no request would arrive.
    ASSERT_TRUE(waitUntil([&] { return server.waiting(QStringLiteral("/late")) == 1; }));
    nodeService().clearNodeCache();
    server.release(QStringLiteral("/late"));
    EXPECT_THAT(nodeNames(runTask(std::move(fromServer))), ElementsAre("TR 3"));

    EXPECT_FALSE(cache().cachedNodes().has_value());
    EXPECT_FALSE(cache().freshSubscriptionContent().has_value());
    EXPECT_FALSE(cache().freshSubscriptionUrl().has_value());
    EXPECT_FALSE(preferences().contains(kSecureUrlPreference));
}

TEST_F(NodeServiceTest, ClearNodeCacheCompletesWhenStorageRefusesEverything)
{
    cache().storeCachedNodes(nodesOf(linkList(1)));
    auto refusing = std::make_unique<platform::MemoryPreferencesStore>();
    // The old preference is set before writes start to fail, so the clear finds something it
    // cannot remove. It still has to empty the memory copy and must not throw.
    refusing->setString(SubscriptionNodeService::kLegacyUrlPreference, QStringLiteral("x"));
    refusing->setFailWrites(true);
    platform::PreferencesStore::setInstance(std::move(refusing));
    platform::Paths::overrideRoot(QStringLiteral("/nonexistent/solvane-test"));

    EXPECT_NO_THROW(nodeService().clearNodeCache());
    EXPECT_FALSE(cache().cachedNodes().has_value());
}

} // namespace
} // namespace solvane::test
