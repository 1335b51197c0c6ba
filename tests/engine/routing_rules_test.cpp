/*
 * Tests the routing rule store with a scripted panel and a hand-moved clock, so cache age,
 * refetching and fallback can be checked without a network or waiting. A test prepares some of
 * three inputs: a saved session token, a cache file written straight to disk and the panel's
 * answer. It then runs a refresh and compares the returned set, the file left behind and the
 * recorded panel calls, which show whether the cache or the panel answered. Without a token no
 * fetch is made, so tests that skip signIn see the cache alone.
 */
#include "engine/routing_rules.h"
#include "node_test_util.h"
#include "panel/action_client.h"
#include "panel/airport_service.h"
#include "panel/encrypted_http_exception.h"
#include "platform/clock.h"
#include "security/api_config.h"
#include "security/key_manager.h"
#include "security/secure_storage.h"
#include "support/test_env.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace solvane;
using namespace std::chrono_literals;
using engine::RoutingRules;
using engine::RoutingRuleSet;
using test::json;

namespace {

const QString kAirport = QString::fromLatin1(panel::AirportService::kDefaultAirportId);

// The panel's side of the routing-rules action.
class FakePanel : public panel::ActionClient {
public:
    QCoro::Task<util::Json> callAction(QString action, util::Json) override
    {
        // Recorded before the failure is thrown, so a failed attempt counts in calls just as an
        // answered one does.
        calls << action;
        if (failing)
            throw panel::EncryptedHttpException(QStringLiteral("unavailable"), 503);
        co_return answer;
    }

    QStringList calls;
    // Mixes usable and unusable entries: the padded baidu.com is trimmed and its later repeat
    // dropped, null and empty text vanish, a block list that is no list reads as empty, and the
    // number 42 becomes the text "42".
    util::Json answer = json(R"({"version":"v7","direct_domains":["domain:cn"," baidu.com ",null,"","baidu.com"],
                                 "direct_ips":["10.0.0.0/8"],"block_domains":"not a list","proxy_domains":[42]})");
    bool failing = false;
};

class RoutingRulesTest : public test::IsolatedEnvironment {
protected:
    void SetUp() override
    {
        IsolatedEnvironment::SetUp();
        security::SecureStorage::resetInstance();
        security::KeyManager::resetInstance();
        security::ApiConfig::resetSharedState();
        panel::ActionClient::setInstance(&panel);
        platform::Clock::setInstance(&clock);
    }

    void TearDown() override
    {
        // The global instances point at members of this fixture, so they are withdrawn before the
        // fixture is destroyed and the pointers dangle.
        platform::Clock::setInstance(nullptr);
        panel::ActionClient::setInstance(nullptr);
        security::ApiConfig::resetSharedState();
        security::SecureStorage::resetInstance();
        security::KeyManager::resetInstance();
        IsolatedEnvironment::TearDown();
    }

    static void signIn() { security::ApiConfig().saveSessionToken(QStringLiteral("session-token")); }

    static std::optional<RoutingRuleSet> refresh(RoutingRules &rules, bool force = false)
    {
        return test::runTask(rules.refreshRoutingRules(force));
    }

    static void writeCache(const QByteArray &content)
    {
        // Opening with WriteOnly truncates, so each call replaces the previous cache. A failed
        // assertion leaves only this helper, not the calling test.
        QFile file(RoutingRules::cacheFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    static util::Json readCache()
    {
        QFile file(RoutingRules::cacheFilePath());
        return file.open(QIODevice::ReadOnly) ? json(file.readAll().constData()) : util::Json();
    }

    // The airport id is padded with spaces, so a cache made here is accepted only if the id is
    // trimmed before it is compared. The time is written in seconds although the clock counts
    // milliseconds.
    QByteArray cacheFor(const QString &airportId, const QString &version = "v1") const
    {
        return QStringLiteral(R"({"version":"%1","airport_id":" %2 ","fetched_at":%3,"direct_domains":["domain:cached"],
                                  "direct_ips":[],"block_domains":[],"proxy_domains":[]})")
            .arg(version, airportId)
            .arg(clock.nowMs() / 1000)
            .toUtf8();
    }

    platform::ManualClock clock;
    FakePanel panel;
};

} // namespace

TEST_F(RoutingRulesTest, GlobalModeReadsAndFetchesNothing)
{
    signIn();
    // A fresh cache for the current airport and a token are both at hand, so the empty result
    // below can come only from the mode.
    writeCache(cacheFor(kAirport));
    RoutingRules rules;
    EXPECT_FALSE(test::runTask(rules.rulesForMode(engine::RouteMode::global)));
    EXPECT_TRUE(panel.calls.isEmpty());
    EXPECT_FALSE(rules.currentRules());
}

TEST_F(RoutingRulesTest, FetchesOnceCachesAndStaysFreshForSixHours)
{
    signIn();
    RoutingRules rules;
    const std::optional<RoutingRuleSet> fetched = test::runTask(rules.rulesForMode(engine::RouteMode::rule));
    ASSERT_TRUE(fetched);
    EXPECT_EQ(panel.calls, QStringList({"user.routing_rules"}));
    EXPECT_EQ(fetched->version, "v7");
    EXPECT_EQ(fetched->airportId, kAirport);
    EXPECT_EQ(fetched->fetchedAtMs, clock.nowMs());
    EXPECT_EQ(fetched->directDomains, QStringList({"domain:cn", "baidu.com"}));
    EXPECT_EQ(fetched->blockDomains, QStringList());
    EXPECT_EQ(fetched->proxyDomains, QStringList({"42"}));
    EXPECT_EQ(readCache(), json(QStringLiteral(R"({"version":"v7","airport_id":"%1","fetched_at":%2,"direct_domains":["domain:cn","baidu.com"],
                                                   "direct_ips":["10.0.0.0/8"],"block_domains":[],"proxy_domains":["42"]})")
                                    .arg(kAirport)
                                    .arg(clock.nowMs() / 1000)
                                    .toUtf8()
                                    .constData()));

    clock.advance(6h); // exactly six hours: still fresh
    EXPECT_EQ(refresh(rules), fetched);
    EXPECT_EQ(panel.calls.size(), 1);
    // Forcing fetches although the set is fresh, and it restarts the six hours: the next refetch
    // is due only after the further 6h + 1s below.
    EXPECT_TRUE(refresh(rules, /*force=*/true));
    EXPECT_EQ(panel.calls.size(), 2);

    clock.advance(6h + 1s);
    panel.answer["version"] = "v8";
    EXPECT_EQ(refresh(rules)->version, "v8");
    EXPECT_EQ(panel.calls.size(), 3);
}

TEST_F(RoutingRulesTest, CacheSurvivesARestart)
{
    signIn();
    {
        // The scope ends the first instance, so the second holds nothing in memory and has to read
        // the file.
        RoutingRules first;
        ASSERT_TRUE(refresh(first));
    }
    security::ApiConfig().saveSessionToken(std::nullopt); // no token: only the cache can answer
    clock.advance(1h);
    RoutingRules second;
    const std::optional<RoutingRuleSet> cached = refresh(second);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->version, "v7");
    EXPECT_EQ(cached->directIps, QStringList({"10.0.0.0/8"}));
    // The file keeps whole seconds, so the milliseconds are lost on the way: a fetch at 5,250 ms
    // is stored as 5 and read back as 5,000.
    EXPECT_EQ(cached->fetchedAtMs, (clock.nowMs() - 3'600'000) / 1000 * 1000);
    EXPECT_EQ(panel.calls.size(), 1);
}

TEST_F(RoutingRulesTest, ACacheOfAnotherAirportIsNotUsedAndStays)
{
    const QByteArray other = cacheFor("AIRPORT_OTHER");
    writeCache(other);
    RoutingRules rules;
    EXPECT_FALSE(refresh(rules));
    EXPECT_TRUE(panel.calls.isEmpty());
    QFile file(RoutingRules::cacheFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), other);

    // With a token the current airport's rules are fetched in its place.
    signIn();
    EXPECT_EQ(refresh(rules)->airportId, kAirport);
    EXPECT_EQ(readCache()["airport_id"], kAirport.toStdString());
}

TEST_F(RoutingRulesTest, UnusableCacheFilesReadAsAbsent)
{
    // In order: empty, blank, broken JSON, JSON that is no object, an empty version, a version
    // that is blank once trimmed, and an object without an airport id.
    const QByteArray files[] = {
        "", "  \n", "{broken", "[1,2]", cacheFor(kAirport, ""), cacheFor(kAirport, "  "),
        R"({"version":"v1","direct_domains":["a"]})",
    };
    for (const QByteArray &content : files) {
        writeCache(content);
        EXPECT_FALSE(RoutingRules::loadRulesCache()) << content.constData();
        RoutingRules rules;
        EXPECT_FALSE(refresh(rules)) << content.constData();
    }
    QFile::remove(RoutingRules::cacheFilePath());
    EXPECT_FALSE(RoutingRules::loadRulesCache());
    EXPECT_TRUE(panel.calls.isEmpty());
}

TEST_F(RoutingRulesTest, CacheWithoutATimeCountsAsFetchedWhenRead)
{
    signIn();
    writeCache(QStringLiteral(R"({"version":3,"airport_id":"%1","fetched_at":"soon","direct_domains":["a.com"]})").arg(kAirport).toUtf8());
    RoutingRules rules;
    clock.advance(1h);
    // The time "soon" cannot be read, so age counts from this load, one hour after the write. Six
    // hours later the set is exactly at the limit and still fresh; counted from the write it would
    // be seven hours old and fetched again.
    rules.ensureRulesCacheLoaded();
    clock.advance(6h);
    const std::optional<RoutingRuleSet> cached = refresh(rules);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->version, "3");
    EXPECT_EQ(cached->directDomains, QStringList({"a.com"}));
    EXPECT_TRUE(panel.calls.isEmpty());

    writeCache(QStringLiteral(R"({"version":"v","airport_id":"%1","fetched_at":"%2"})").arg(kAirport).arg(clock.nowMs() / 1000 - 60).toUtf8());
    EXPECT_EQ(RoutingRules::loadRulesCache()->fetchedAtMs, (clock.nowMs() / 1000 - 60) * 1000);
}

TEST_F(RoutingRulesTest, AFailedFetchAnswersTheHeldStaleSet)
{
    signIn();
    writeCache(cacheFor(kAirport));
    // Seven hours is past the six-hour limit, so a fetch is tried and recorded before the old set
    // is returned.
    clock.advance(7h);
    panel.failing = true;
    RoutingRules rules;
    const std::optional<RoutingRuleSet> stale = refresh(rules);
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->directDomains, QStringList({"domain:cached"}));
    EXPECT_EQ(panel.calls.size(), 1);

    // With neither a held set nor a file, the failed fetch gives an empty result instead of
    // throwing.
    RoutingRules empty;
    QFile::remove(RoutingRules::cacheFilePath());
    EXPECT_FALSE(refresh(empty));
}

TEST(RoutingRuleLists, RepeatsKeepTheFirstPlaceTheyTook)
{
    // Repeats after trimming, and a number beside the same text, each once
    // where they first appeared.
    EXPECT_EQ(RoutingRules::parseRuleList(json(R"(["b.com", " a.com", "b.com ", null, "", "c.com", "a.com", 42, "42", true, "b.com"])")),
              QStringList({"b.com", "a.com", "c.com", "42", "true"}));
    EXPECT_EQ(RoutingRules::parseRuleList(json(R"("a.com")")), QStringList());
}
