// API domains of the airport configuration: tests, the sticky choice, the
// stored state and the periodic re-test.
#include "middleware_test_env.h"

#include "panel/api_domain_manager.h"

#include <gtest/gtest.h>

namespace solvane::test {
namespace {

using namespace std::chrono_literals;
using panel::ApiDomainManager;
using panel::ApiDomainNode;

const QString kRootPath = QStringLiteral("/");

// Uses the panel's nodes as API domains and the path / as the page that a domain test fetches.
// Counting requests to that path shows whether a test took place at all.
class ApiDomainTest : public MiddlewareEnvironment {
protected:
    void SetUp() override
    {
        MiddlewareEnvironment::SetUp();
        // Node 0 answers 200; node 1 only over the raw path, with 404.
        panel.addRule({{"match", {{"path", "/"}, {"node", 0}}}, {"status", 200}, {"body", "<html>ok</html>"}});
        panel.addRule({{"match", {{"path", "/"}, {"node", 1}, {"via", "client"}}}, {"reset", true}});
    }

    static ApiDomainNode nodeOf(const ApiDomainManager &manager, const QString &domain)
    {
        return nodeWith(manager.nodes(), &ApiDomainNode::domain, domain);
    }

    // Keeps the manager's own order, so comparisons made with it also fix the order of the
    // domains.
    static QStringList domainsOf(const ApiDomainManager &manager)
    {
        QStringList domains;
        for (const ApiDomainNode &node : manager.nodes())
            domains << node.domain;
        return domains;
    }

    // Both dereferences rely on the node list having been stored already, so this may be called
    // only after the manager has saved its state.
    util::Json storedNodes() { return *util::parseJson(*preferences().getString(ApiDomainManager::kNodesPreference)); }
};

TEST(ApiDomainNormalizeTest, SchemeInFrontAndNoTrailingSlash)
{
    // Spaces and every trailing slash go, https is put in front only when no scheme is given, and
    // a port or inner path stays as it is.
    const std::pair<const char *, const char *> cases[] = {
        {" api.example.com/ ", "https://api.example.com"},
        {"http://api.example.com//", "http://api.example.com"},
        {"https://api.example.com:8443/v2/", "https://api.example.com:8443/v2"},
    };
    for (const auto &[given, expected] : cases)
        EXPECT_EQ(ApiDomainManager::normalizeDomainUrl(QString::fromUtf8(given)), QString::fromUtf8(expected)) << given;
}

// The same status can count differently on the two paths. A 404 over the raw path is an answer and
// leaves node 1 healthy, while a 404 through the client arrives as an error and fails the domain.
TEST_F(ApiDomainTest, StatusesOfBothTransportPathsDecideHealth)
{
    // Node 2 answers 503 over the raw path; a missing page on node 0 gives
    // 404 on the client path, which arrives as an error.
    panel.addRule({{"match", {{"path", "/"}, {"node", 2}, {"via", "client"}}}, {"reset", true}});
    panel.addRule({{"match", {{"path", "/"}, {"node", 2}, {"via", "raw"}}}, {"status", 503}});
    // The scripted rule matches only the path /, so this address on the otherwise healthy node 0
    // is not covered by it.
    const QString missingPage = node(0) + "/missing";
    LogCapture log;

    ApiDomainManager manager;
    // The first domain is given with a trailing slash and is expected back without it, so
    // normalization applies to the incoming list too.
    runTask(manager.initDomains({node(0) + "/", node(1), node(2), missingPage}));

    EXPECT_EQ(domainsOf(manager), (QStringList{node(0), node(1), node(2), missingPage}));
    for (const QString &healthy : {node(0), node(1)}) {
        EXPECT_TRUE(nodeOf(manager, healthy).healthy) << healthy.toStdString();
        EXPECT_GT(nodeOf(manager, healthy).latency, 0) << healthy.toStdString();
        EXPECT_TRUE(nodeOf(manager, healthy).lastCheck) << healthy.toStdString();
    }
    for (const QString &failed : {node(2), missingPage}) {
        EXPECT_FALSE(nodeOf(manager, failed).healthy) << failed.toStdString();
        // The count stands at 3 after a single initDomains, and the latency of -1 marks a domain
        // that has no successful measurement.
        EXPECT_EQ(nodeOf(manager, failed).failCount, 3) << failed.toStdString();
        EXPECT_EQ(nodeOf(manager, failed).latency, -1) << failed.toStdString();
    }
#ifndef NDEBUG
    // Checked only in builds without NDEBUG.
    EXPECT_TRUE(log.contains(QStringLiteral("Domain %1 failed: HTTP 503").arg(node(2))));
#endif
    EXPECT_EQ(panel.requests(kRootPath)[0]["headers"]["accept"], "text/html,application/json");

    EXPECT_EQ(manager.stickyDomain(), node(0));
    EXPECT_EQ(preferences().getString(ApiDomainManager::kStickyPreference), node(0));
    const util::Json stored = storedNodes();
    ASSERT_EQ(stored.size(), 4u);
    // The stored fields are compared in order, so renaming or moving one changes the saved format
    // and fails here.
    std::vector<std::string> keys;
    for (const auto &item : stored[0].items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"domain", "latency", "is_healthy", "fail_count", "last_check", "last_success"}));
}

TEST_F(ApiDomainTest, StoredStickyDomainStaysWhileHealthyAndMovesWhenItFails)
{
    // The entries leave out several fields, so reading must cope with partial records. The second
    // domain is absent from the new list and has to disappear despite its lower latency of 10.
    const util::Json stored = util::Json::array({
        {{"domain", util::toStd(node(1))}, {"latency", 50}, {"last_success", "2024-01-02T03:04:05.000"}},
        {{"domain", "https://gone.example"}, {"latency", 10}},
    });
    preferences().setString(ApiDomainManager::kNodesPreference, util::dumpJson(stored));
    preferences().setString(ApiDomainManager::kStickyPreference, node(1));

    ApiDomainManager manager;
    runTask(manager.initDomains({node(0), node(1)}));
    // Node 1 comes first although it is second in the list passed in: known domains keep their
    // stored place and new ones follow.
    EXPECT_EQ(domainsOf(manager), (QStringList{node(1), node(0)}));
    EXPECT_EQ(manager.stickyDomain(), node(1)); // as fast as node 0, and it was chosen before
    EXPECT_TRUE(nodeOf(manager, node(1)).lastSuccess); // read and written back
    EXPECT_EQ(storedNodes().size(), 2u);

    // The re-test every 600 s finds the sticky domain failing and moves on.
    panel.addRule({{"match", {{"path", "/"}, {"node", 1}, {"via", "raw"}}}, {"status", 502}});
    const int before = requestCount(kRootPath, 0);
    // Stopping at 599 s shows that no test starts early; the next second completes the interval of
    // 600 s.
    advance(599s);
    EXPECT_EQ(requestCount(kRootPath, 0), before);
    advance(1s);
    // Advancing the clock only lets the re-test begin. Its requests are real, so the outcome has
    // to be waited for.
    ASSERT_TRUE(waitUntil([&] { return !nodeOf(manager, node(1)).healthy && manager.stickyDomain() == node(0); }));
    ASSERT_TRUE(waitUntil([&] { return preferences().getString(ApiDomainManager::kStickyPreference) == node(0); }));
}

TEST_F(ApiDomainTest, UpdateTakesTheNewListWithoutTesting)
{
    ApiDomainManager manager;
    runTask(manager.initDomains({node(0), node(1)}));
    // Taken after the first round of tests, so an unchanged count below shows that the update sent
    // no request.
    const int tested = requestCount(kRootPath);

    manager.updateDomains({node(1), node(2)});
    EXPECT_EQ(domainsOf(manager), (QStringList{node(1), node(2)}));
    // Node 2 is new and untested, hence -1, yet it is stored at once together with node 1.
    EXPECT_EQ(nodeOf(manager, node(2)).latency, -1);
    EXPECT_EQ(requestCount(kRootPath), tested);
    EXPECT_EQ(storedNodes().size(), 2u);
    EXPECT_EQ(storedNodes()[1]["domain"], util::toStd(node(2)));

    // The dropped sticky domain is not kept as the choice; the stored one
    // stays until another is chosen.
    EXPECT_EQ(manager.stickyDomain(), std::nullopt);
    EXPECT_EQ(preferences().getString(ApiDomainManager::kStickyPreference), node(0));
    // Chooses from the results at hand: node 1 was found healthy during initDomains, whereas node
    // 2 has no measurement.
    manager.selectBestDomain();
    EXPECT_EQ(manager.stickyDomain(), node(1));

    // An empty list is ignored, so the domains already known stay in use.
    manager.updateDomains({});
    EXPECT_EQ(domainsOf(manager), (QStringList{node(1), node(2)}));
}

} // namespace
} // namespace solvane::test
