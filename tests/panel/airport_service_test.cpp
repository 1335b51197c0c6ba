// The airport configuration service against the fake panel's bootstrap: the
// cached copy across restarts, the airport check, failures and time limits.
#include "middleware_test_env.h"
#include "support/query_test_env.h"

#include "net/http_error.h"
#include "net/name_resolver.h"
#include "panel/airport_errors.h"
#include "panel/airport_service.h"
#include "panel/api_domain_manager.h"
#include "panel/json_record_reader.h"
#include "panel/panel_data_cache.h"
#include "panel/session_key_exchange.h"
#include "security/api_config.h"
#include "security/secure_keys.h"
#include "security/secure_storage.h"

#include <gtest/gtest.h>

namespace solvane::test {
namespace {

using namespace std::chrono_literals;
using panel::AirportConfig;
using panel::AirportService;
using panel::PanelDataCache;
using panel::PanelType;
namespace secureKeys = security::secure_keys;

const QString kBootstrapPath = QStringLiteral("/api/v2/bootstrap");
const QString kDefaultAirport = QString::fromLatin1(AirportService::kDefaultAirportId);

// Looks the service up on each call instead of keeping a reference, because a restart in the
// middle of a test would leave a kept one pointing at the old instance.
AirportService &airport() { return panel::airportService(); }

class AirportServiceTest : public MiddlewareEnvironment {
protected:
    // The base environment has to exist before anything is stored. The device id is written before
    // the first request because the bootstrap sends it as a header.
    void SetUp() override
    {
        MiddlewareEnvironment::SetUp();
        security::writeSecure(secureKeys::kDeviceId, QStringLiteral("device-1"));
        listen();
    }

    // Counts the configurations the current service instance emits.
    void listen()
    {
        // Starting from zero makes the count cover one service instance, so after a restart tests
        // expect 1 again rather than a running total.
        emitted = 0;
        // The service is also the context object, so Qt drops the connection when that instance is
        // destroyed.
        QObject::connect(&airport(), &AirportService::configChanged, &airport(), [this] { ++emitted; });
    }

    // The new instance has no connection to the counter, so listening again is part of every
    // restart; without it emitted would stay at its old value.
    void restart()
    {
        restartProcess();
        listen();
    }

    int bootstraps() { return requestCount(kBootstrapPath); }

    // The bootstrap's reply body as it is.
    void replyWith(const std::string &body)
    {
        // Earlier rules go first, so that a loop over several bodies is answered by the latest
        // one.
        panel.clearRules();
        panel.addRule({{"match", {{"path", "/api/v2/bootstrap"}}}, {"status", 200}, {"body", body}});
    }

    // "<type>: <text>" of what fetchConfig raised.
    std::string fetchFailure()
    {
        // C++ takes the first handler that matches, so the specific airport errors stand ahead of
        // AirportConfigError. The prefix tells the tests which type arrived; a type not listed
        // here escapes and fails the test.
        try {
            runTask(airport().fetchConfig());
        } catch (const panel::InvalidAirportException &error) {
            return std::string("InvalidAirport: ") + error.what();
        } catch (const panel::AirportSuspendedException &error) {
            return std::string("AirportSuspended: ") + error.what();
        } catch (const panel::AirportConfigError &error) {
            return std::string("Error: ") + error.what();
        } catch (const panel::RecordReadError &error) {
            return std::string("Unreadable: ") + error.what();
        } catch (const net::HttpError &error) {
            return std::string("Transport: ") + error.what();
        }
        return "no failure";
    }

    // A missing copy becomes a default Json value, so callers can compare fields without
    // unwrapping an optional first.
    util::Json storedCopy() { return security::readSecureJson(secureKeys::kAirportConfig).value_or(util::Json()); }

    int emitted = 0;
};

TEST_F(AirportServiceTest, BootstrapCarriesTheIdentityHeadersAndItsConfigurationIsKept)
{
    EXPECT_FALSE(airport().ready());
    // Without a configuration there is still a panel type, the same one an empty panel name maps
    // to.
    EXPECT_EQ(airport().currentPanelType(), PanelType::ssPanelMetron);

    runTask(airport().initializeAirport());

    ASSERT_TRUE(airport().ready());
    EXPECT_EQ(emitted, 1);
    // Bound after the ASSERT on ready(), because it dereferences the configuration.
    const AirportConfig &config = *airport().config();
    EXPECT_EQ(config.airportId, kDefaultAirport);
    EXPECT_EQ(config.branding->appName, "Fake Airport");
    EXPECT_EQ(airport().currentPanelType(), PanelType::v2boardFamily);
    // The resolver's server list follows the service's configuration without being set separately.
    EXPECT_EQ(net::NameResolver::configuredDnsServers(), QStringList{"127.0.0.1"});

    const util::Json request = panel.requests(kBootstrapPath).at(0);
    EXPECT_EQ(request["node"], 0);
    EXPECT_EQ(request["headers"]["x-airport-id"], util::toStd(kDefaultAirport));
    EXPECT_EQ(request["headers"]["x-device-id"], "device-1");
    EXPECT_EQ(request["headers"]["x-client-version"], SOLVANE_VERSION);

    // The configuration is kept in three places that must agree: the service, secure storage and
    // the in-memory PanelDataCache. Storage holds the writer's form, not the panel's raw reply.
    EXPECT_EQ(storedCopy(), panel::airportConfigToJson(config));
    // The clock counts milliseconds and the stored time whole seconds, rounded down: 1700000000999
    // would be stored as 1700000000.
    EXPECT_EQ(security::readSecure(secureKeys::kAirportConfigTimestamp), QString::number(clock->nowMs() / 1000));
    ASSERT_TRUE(PanelDataCache::instance().cachedAirportConfig());
    EXPECT_EQ((*PanelDataCache::instance().cachedAirportConfig())["panel_type"], "v2board");
}

// Follows one copy through a restart, its ageing and a reload, comparing emissions with bootstrap
// requests to tell a configuration taken from the copy from one that was fetched.
TEST_F(AirportServiceTest, CachedCopyServesTheNextStartAndIsRefreshedOnlyWhenOld)
{
    runTask(airport().initializeAirport());
    ASSERT_EQ(bootstraps(), 1);

    restart();
    runTask(airport().initializeAirport());
    EXPECT_TRUE(airport().ready());
    // Taking the stored copy emits configChanged just as a fetched configuration does.
    EXPECT_EQ(emitted, 1);
    EXPECT_EQ(airport().config()->airportName, "Fake Airport");
    EXPECT_EQ(bootstraps(), 1); // no request: the copy entered memory just now

    // The age counts from the moment the copy entered memory in this run.
    advance(12h);
    // At exactly 12 hours, 43,200,000 ms, the copy is not yet old; one millisecond more makes it
    // so. The first call must therefore send nothing and the second one request.
    airport().refreshIfStale();
    advance(1ms);
    EXPECT_EQ(bootstraps(), 1);
    airport().refreshIfStale();
    // refreshIfStale() returns before its request is finished, so the test waits for the emission.
    // The request count rises earlier and would not show that the configuration has arrived.
    ASSERT_TRUE(waitUntil([&] { return emitted == 2; }));
    EXPECT_EQ(bootstraps(), 2);

    // A reload forgets the configuration and takes the (fresh) copy again.
    runTask(airport().reloadConfig());
    // The third emission comes without a third request, which shows that the reload used the copy
    // the refresh had stored.
    EXPECT_TRUE(airport().ready());
    EXPECT_EQ(emitted, 3);
    EXPECT_EQ(bootstraps(), 2);
}

// A copy whose airport id differs means that the keys and tokens on the device belong to another
// airport, so they have to go before the new configuration is fetched.
TEST_F(AirportServiceTest, CopyOfAnotherAirportClearsItsKeysAndTokensEvenInMemory)
{
    // Built with the real reader and writer and given a usable panel address, so that the airport
    // id is the one thing that can get this copy rejected.
    util::Json other = panel::airportConfigToJson(panel::airportConfigFromJson(
        {{"airport_id", "AIRPORT_0000000000AA"}, {"invite_domain", "https://panel.other.example"}}));
    security::writeSecureJson(secureKeys::kAirportConfig, other);
    security::writeSecure(secureKeys::kAirportConfigTimestamp, QStringLiteral("1700000000"));
    const QLatin1String airportBound[] = {secureKeys::kMasterKey,  secureKeys::kKeyId,       secureKeys::kKeyTimestamp, secureKeys::kKeyInfo,
                                          secureKeys::kApiToken,   secureKeys::kApiAuthData, secureKeys::kPanelCookie};
    for (const QLatin1String key : airportBound)
        security::writeSecure(key, QStringLiteral("old airport's"));
    // Saved through ApiConfig rather than written directly, so that the copy it holds in memory
    // exists too and its removal can be checked.
    security::ApiConfig().saveSessionToken(QStringLiteral("old-session"));
    panel::SessionKeyExchange::instance().generateLocalKey();
    // Proves that key information is there beforehand; otherwise the checks that it is gone would
    // pass without any clearing.
    ASSERT_TRUE(panel::SessionKeyExchange::instance().keyInfo());
    LogCapture log;

    runTask(airport().initializeAirport());

    EXPECT_TRUE(log.contains(QStringLiteral("[AirportService] Airport ID mismatch: cached=AIRPORT_0000000000AA, current=")
                             + kDefaultAirport + QStringLiteral(". Clearing cache.")));
    EXPECT_TRUE(log.contains(QStringLiteral("[AirportService] All cache cleared for airport change")));
    for (const QLatin1String key : airportBound)
        EXPECT_FALSE(security::readSecure(key)) << key.data();
    EXPECT_FALSE(security::readSecure(secureKeys::kSessionToken));
    EXPECT_FALSE(security::ApiConfig().readSessionToken()); // not even the copy in memory
    EXPECT_FALSE(panel::SessionKeyExchange::instance().keyInfo());
    EXPECT_FALSE(panel::SessionKeyExchange::instance().keyHash());
    // The cleared copy is replaced within the same start by a single bootstrap.
    EXPECT_EQ(bootstraps(), 1);
    EXPECT_EQ(airport().config()->airportId, kDefaultAirport);
    EXPECT_EQ(storedCopy()["airport_id"], util::toStd(kDefaultAirport));
}

TEST_F(AirportServiceTest, CopyWithoutAPanelAddressIsNotUsed)
{
    // No address at all, then two with "api" next to a hyphen, one on each side.
    const std::optional<std::string> inviteDomains[] = {std::nullopt, "https://my-API.example", "https://api-gw.example"};
    for (const auto &inviteDomain : inviteDomains) {
        SCOPED_TRACE(inviteDomain.value_or("<none>"));
        // Each round needs a fresh run, because the configuration fetched in the round before is
        // still in memory.
        restart();
        // The airport id is the right one, so the missing or unsuitable address alone decides. The
        // name "Stale" shows which copy ended up in use.
        util::Json copy{{"airport_id", util::toStd(kDefaultAirport)}, {"airport_name", "Stale"}};
        if (inviteDomain)
            copy["invite_domain"] = *inviteDomain;
        security::writeSecureJson(secureKeys::kAirportConfig, copy);
        // The fake panel keeps counting across restarts, so the check is on the difference.
        const int before = bootstraps();

        runTask(airport().initializeAirport());
        EXPECT_EQ(bootstraps(), before + 1);
        EXPECT_EQ(airport().config()->airportName, "Fake Airport");
        EXPECT_EQ(storedCopy()["airport_name"], "Fake Airport"); // the rejected copy was overwritten
    }
    // The in-memory slot is checked the same way.
    restart();
    // Right airport, no address: loading must refuse it even though it never went through secure
    // storage.
    PanelDataCache::instance().cacheAirportConfig({{"airport_id", util::toStd(kDefaultAirport)}});
    EXPECT_FALSE(airport().loadCachedConfig());
}

TEST_F(AirportServiceTest, BootstrapFailuresRaiseTheirOwnErrors)
{
    struct Case {
        const char *body;
        std::string expected;
    };
    // A reply succeeds only with the number 0 as code: the text "0" and a missing code both fail,
    // and without a message the error reads "Unknown error". Data of the wrong shape fails even
    // when the code is 0.
    const Case cases[] = {
        {R"({"code": 5, "message": "maintenance"})", "Error: maintenance"},
        {R"({"data": {}})", "Error: Unknown error"},
        {R"({"code": "0", "data": {}})", "Error: Unknown error"},
        {R"({"code": 0, "data": []})", "Error: Invalid config data format"},
        {R"([1, 2])", "Error: Invalid response format: expected JSON object"},
        {R"({"code": 0, "data": {"dns_list": [1]}})", "Unreadable: "},
        {"<html>", "Error: Invalid JSON response: "},
    };
    for (const Case &c : cases) {
        replyWith(c.body);
        // Compares the beginning only, because texts such as "Unreadable: " continue with details
        // of the reader or the JSON parser.
        EXPECT_EQ(fetchFailure().substr(0, c.expected.size()), c.expected) << c.body;
    }
    // The fixed reply would hide the airport states set next, so it has to be removed.
    panel.clearRules();

    panel.command({{"cmd", "set_airport"}, {"airport_id", util::toStd(kDefaultAirport)}, {"state", "unknown"}});
    EXPECT_EQ(fetchFailure(), "InvalidAirport: 无效的机场编号");
    panel.command({{"cmd", "set_airport"}, {"airport_id", util::toStd(kDefaultAirport)}, {"state", "suspended"}});
    EXPECT_EQ(fetchFailure(), "AirportSuspended: 机场服务已暂停");
    // Back to active, so that the failures below come from the transport and not from the
    // airport's state.
    panel.command({{"cmd", "set_airport"}, {"airport_id", util::toStd(kDefaultAirport)}, {"state", "active"}});

    // A 503 of the library path is the transport's own failure; over the raw
    // path it arrives as a status.
    panel.addRule({{"match", {{"path", "/api/v2/bootstrap"}, {"via", "client"}}}, {"status", 503}, {"times", 1}});
    EXPECT_EQ(fetchFailure().substr(0, 20), "Transport: HTTP 503 ");
    // Resetting the library's connection every time forces the fetch onto the raw path, where the
    // second rule answers 503. The same status now surfaces as AirportConfigError instead of
    // HttpError.
    panel.addRule({{"match", {{"path", "/api/v2/bootstrap"}, {"via", "client"}}}, {"reset", true}});
    panel.addRule({{"match", {{"path", "/api/v2/bootstrap"}, {"via", "raw"}}}, {"status", 503}});
    EXPECT_EQ(fetchFailure(), "Error: HTTP 503");
    EXPECT_FALSE(security::readSecureJson(secureKeys::kAirportConfig)); // no failure above stored anything

    // The initialisation logs a failure and stays without a configuration.
    LogCapture log;
    replyWith(R"({"code": 9, "message": "closed"})");
    // Unlike fetchConfig(), which throws, initializeAirport() finishes normally and leaves the
    // failure in the log.
    runTask(airport().initializeAirport());
    EXPECT_TRUE(log.contains(QStringLiteral("[AirportService] fetchConfig error: closed")));
    EXPECT_FALSE(airport().ready());
    // Covers the whole test: none of the failed fetches above emitted a configuration either.
    EXPECT_EQ(emitted, 0);
}

// Runs on the test clock, so the limit is reached by advancing time and not by real waiting.
TEST_F(AirportServiceTest, BootstrapThatDoesNotAnswerWithin15sLeavesNoConfiguration)
{
    panel.addRule({{"match", {{"path", "/api/v2/bootstrap"}}}, {"hang", 30}});
    LogCapture log;
    BackgroundTask starting(airport().initializeAirport());
    // The request must be under way before time moves; advancing earlier could pass the time
    // before the limit has begun to count.
    ASSERT_TRUE(waitUntil([&] { return bootstraps() == 1; }));
    // One millisecond short of the limit the task must still run, and the next one ends it, which
    // pins the limit exactly.
    advance(AirportService::kBootstrapLimit - 1ms);
    EXPECT_FALSE(starting.done());
    advance(1ms);
    ASSERT_TRUE(starting.wait());
    EXPECT_FALSE(airport().ready());
    EXPECT_EQ(airport().currentPanelType(), PanelType::ssPanelMetron);
    // With no configuration the list of DNS servers is empty, not left over from an earlier one.
    EXPECT_TRUE(panel::airportDnsServers().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("[AirportService] fetchConfig error: ")));
}

TEST_F(AirportServiceTest, ServiceIdWinsAndTheStoredCopyKeepsItAsAirportId)
{
    panel.setBootstrap({{"service_id", util::toStd(kDefaultAirport)},
                        {"airport_id", "AIRPORT_0000000000BB"},
                        {"panel_type", "free"},
                        {"invite_domain", "https://panel.example"}});
    runTask(airport().initializeAirport());
    EXPECT_EQ(airport().config()->airportId, kDefaultAirport);
    EXPECT_EQ(airport().currentPanelType(), PanelType::free);
    // The winning service_id is stored under airport_id, the key the mismatch check compares, so
    // the next start accepts this copy.
    EXPECT_EQ(storedCopy()["airport_id"], util::toStd(kDefaultAirport));
    EXPECT_FALSE(storedCopy().contains("service_id"));
}

// A foreign id in a bootstrap reply is tolerated for the running session. Caching it would make
// the next start see a mismatch and clear the keys and tokens.
TEST_F(AirportServiceTest, ConfigurationOfAnotherAirportIsUsedButNeverCached)
{
    security::ApiConfig().saveSessionToken(QStringLiteral("session"));
    panel.setBootstrap({{"airport_id", "AIRPORT_0000000000CC"}, {"invite_domain", "https://panel.example"}});
    // The second start is the proof: with nothing cached it has to ask again, giving two requests
    // for two starts.
    for (int start = 0; start < 2; ++start) {
        restart();
        runTask(airport().initializeAirport());
        EXPECT_EQ(airport().config()->airportId, "AIRPORT_0000000000CC");
        EXPECT_FALSE(security::readSecureJson(secureKeys::kAirportConfig));
        EXPECT_FALSE(PanelDataCache::instance().cachedAirportConfig());
    }
    EXPECT_EQ(bootstraps(), 2);
    EXPECT_EQ(security::ApiConfig().readSessionToken(), "session"); // no mismatch, no sign-out

    // The same holds for a configuration that a key registration carries.
    restart();
    runTask(airport().applyServiceConfig({{"airport_id", "AIRPORT_0000000000CC"}, {"invite_domain", "https://p.example"}}));
    // A registration is stricter than the bootstrap: a foreign configuration is not even used, so
    // the service still has none.
    EXPECT_FALSE(airport().ready());
    EXPECT_FALSE(security::readSecureJson(secureKeys::kAirportConfig));
    // This one has no panel address and is applied and stored all the same; the address is checked
    // when a copy is loaded, not when it is saved.
    runTask(airport().applyServiceConfig({{"airport_id", util::toStd(kDefaultAirport)}, {"airport_name", "Registered"}}));
    EXPECT_EQ(airport().config()->airportName, "Registered");
    // The count restarted at zero with the run, so the ignored configuration emitted nothing.
    EXPECT_EQ(emitted, 1);
    EXPECT_EQ(storedCopy()["airport_name"], "Registered");
    EXPECT_EQ((*PanelDataCache::instance().cachedAirportConfig())["airport_name"], "Registered");
}

TEST_F(AirportServiceTest, ApiDomainsGoToTheDomainManager)
{
    // The two addresses are fake nodes, so the requests the domain manager sends to them can be
    // counted.
    util::Json data{{"airport_id", util::toStd(kDefaultAirport)},
                    {"invite_domain", "https://panel.example"},
                    {"api_domains", {util::toStd(node(1)), util::toStd(node(2))}}};
    panel.setBootstrap(data);
    LogCapture log;
    runTask(airport().initializeAirport());
    EXPECT_TRUE(log.contains(QStringLiteral("[AirportService] Initializing ApiDomainManager with 2 domains")));
    ASSERT_TRUE(waitUntil([&] { return requestCount(QStringLiteral("/")) == 2; })); // both tested

    data["api_domains"] = {util::toStd(node(2))};
    panel.setBootstrap(data);
    runTask(airport().refreshConfig());
    // The second list replaces the first instead of being merged into it: node 1 disappears from
    // the configuration and from the manager.
    EXPECT_EQ(airport().config()->apiDomains, QStringList{node(2)});
    // ASSERT guards the index on the following line.
    ASSERT_EQ(panel::apiDomainManager().nodes().size(), 1);
    EXPECT_EQ(panel::apiDomainManager().nodes()[0].domain, node(2));
}

// A key registration's service configuration, through the real exchange.
class AirportRegistrationTest : public PanelEnvironment {
protected:
    void SetUp() override
    {
        PanelEnvironment::SetUp();
        AirportService::resetInstance(); // a new service takes the registrations' configurations
        PanelDataCache::resetInstance();
    }
    // Both instances are dropped while the environment they use still exists, and later tests do
    // not inherit this configuration.
    void TearDown() override
    {
        AirportService::resetInstance();
        PanelDataCache::resetInstance();
        PanelEnvironment::TearDown();
    }
};

TEST_F(AirportRegistrationTest, RegistrationConfigurationOfThisAirportIsApplied)
{
    panel.addRule({{"match", {{"path", "/api/v2/key/register"}}},
                   {"service_config", {{"service_id", util::toStd(kDefaultAirport)}, {"panel_type", "xboard"}}},
                   {"times", 1}});
    // Registering the key is what delivers the configuration; the test never calls the service to
    // apply it.
    ASSERT_TRUE(runTask(panel::SessionKeyExchange::instance().registerKey()));
    // Without a configuration the type would be ssPanelMetron, so this value can only come from
    // the "xboard" in the registration.
    EXPECT_EQ(airport().currentPanelType(), PanelType::v2boardFamily);

    // One it cannot read is dropped; the key still comes.
    panel.addRule({{"match", {{"path", "/api/v2/key/register"}}}, {"service_config", {{"dns_list", "x"}}}, {"times", 1}});
    LogCapture log;
    // A dns_list that is text instead of a list makes the configuration unreadable. The service
    // logs that and does not let the error reach the key exchange, so the registration still
    // succeeds.
    EXPECT_TRUE(runTask(panel::SessionKeyExchange::instance().registerKey()));
    EXPECT_TRUE(log.contains(QStringLiteral("[AirportService] Service configuration ignored: ")));
    // The configuration from the first registration stays in force.
    EXPECT_EQ(airport().currentPanelType(), PanelType::v2boardFamily);
}

} // namespace
} // namespace solvane::test
