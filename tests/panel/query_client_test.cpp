// Panel actions end to end against the fake panel: the envelope, the headers,
// the reply, and the outcome of each gateway code and reply fault.
#include "support/query_test_env.h"

#include "account/device_fingerprint.h"
#include "account/device_manager.h"
#include "net/http_error.h"
#include "panel/action_client.h"
#include "panel/device_id_source.h"
#include "panel/encrypted_http.h"
#include "panel/encrypted_http_exception.h"
#include "panel/session_key_exchange.h"
#include "security/api_config.h"
#include "security/crypto_service.h"
#include "security/secure_keys.h"
#include "security/secure_storage.h"
#include "support/fake_device_facts.h"

#include <QScopeGuard>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

namespace solvane::test {
namespace {

using panel::EncryptedHttpException;

// Rules and request counts for queries are tied to this path. Key registration has a path of its
// own, so the tests can count the two separately.
constexpr const char *kQueryPath = "/api/v2/query";

// Runs the coroutine to its end and hands back its result, so that a test reads as plain
// sequential code. An exception from the action comes out of this call, which the EXPECT_THROW
// checks and catch blocks rely on.
util::Json call(const QString &action, util::Json params = util::Json::object())
{
    return runTask(panel::callAction(action, std::move(params)));
}

class QueryClientTest : public PanelEnvironment {
protected:
    // Scripts the decrypted reply for one action, where c is the code, m the message and d the
    // data. With times left at -1 no count is put into the rule and it goes on answering, which
    // tests that repeat an action need; a positive count limits it.
    void reply(const std::string &action, util::Json inner, int times = -1)
    {
        util::Json rule = {{"match", {{"path", kQueryPath}, {"action", action}}}, {"reply", std::move(inner)}};
        if (times > 0)
            rule["times"] = times;
        panel.addRule(std::move(rule));
    }

    // Returns the newest query the fake panel recorded, or a null value when there was none, so
    // that back() is never called on an empty list.
    util::Json lastQuery()
    {
        const util::Json queries = panel.requests(kQueryPath);
        return queries.empty() ? util::Json() : queries.back();
    }
};

TEST_F(QueryClientTest, AnActionTravelsEncryptedOverHttpAndHttps)
{
    // The token must be stored before the call, as it is expected in the envelope's s field.
    security::ApiConfig().saveSessionToken(QStringLiteral("token-1"));
    for (const QString &scheme : {QStringLiteral("https"), QStringLiteral("http")}) {
        SCOPED_TRACE(scheme.toStdString());
        endpoints.current = node(1, scheme);
        // The rule serves one query, so each scheme is answered by the rule added in its own pass.
        reply("user.info", {{"c", 0}, {"m", "ok"}, {"d", {{"email", "a@b.c"}, {"名字", "张三"}}}}, 1);
        // A new capture in each pass keeps the lines of the https run from satisfying the checks
        // of the http run.
        LogCapture log;
        const util::Json data = call(QStringLiteral("user.info"), {{"x", 1}});
        // The caller receives only what was under d; the code and message are consumed on the way.
        // The Chinese key and value show that UTF-8 text survives encryption in both directions.
        EXPECT_EQ(data, (util::Json{{"email", "a@b.c"}, {"名字", "张三"}}));

        const util::Json query = lastQuery();
        EXPECT_EQ(query["node"], 1);
        EXPECT_EQ(query["scheme"], scheme.toStdString());
        const util::Json &envelope = query["envelope"];
        // The names are gathered in the order they travel and compared as a list, so a reordered
        // envelope fails here as much as a missing field does.
        std::vector<std::string> fields;
        for (const auto &item : envelope.items())
            fields.push_back(item.key());
        EXPECT_EQ(fields, (std::vector<std::string>{"v", "a", "p", "s", "t"}));
        EXPECT_EQ(envelope["v"], 2);
        EXPECT_EQ(envelope["a"], "user.info");
        EXPECT_EQ(envelope["p"], (util::Json{{"x", 1}}));
        EXPECT_EQ(envelope["s"], "token-1");
        // The clock runs on between sending and checking, so the time may differ by up to 5
        // seconds.
        EXPECT_NEAR(envelope["t"].get<double>(), double(panel::unixSecondsNow()), 5);
        EXPECT_EQ(query["headers"]["x-device-id"], "device-under-test");
        // The header must name the key the client holds now, since the service needs it to pick
        // the key for decryption.
        EXPECT_EQ(query["headers"]["x-key-id"],
                  panel::SessionKeyExchange::instance().keyInfo()->keyId.toStdString());
        EXPECT_EQ(query["headers"]["x-airport-id"], "AIRPORT_E07C3D19A6F4");
        // Two lines are logged for one query, one without the action and one with it. A later test
        // counts the first form, so its wording matters beyond this check.
        EXPECT_TRUE(log.contains(QStringLiteral("[EncryptedHttp] v2 query -> %1/api/v2/query, status=200")
                                     .arg(node(1, scheme))));
        EXPECT_TRUE(log.contains(QStringLiteral("[EncryptedHttp] v2 query user.info -> %1/api/v2/query, status=200")
                                     .arg(node(1, scheme))));
    }
    // The key was registered once, at the default API base URL, for both queries.
    EXPECT_EQ(panel.requests("/api/v2/key/register").size(), 1u);
}

TEST_F(QueryClientTest, PublicActionsCarryNoSessionToken)
{
    security::ApiConfig().saveSessionToken(QStringLiteral("token-1"));
    // The heartbeat is sent with a null token although one is stored, whereas logout, run under
    // the same conditions, carries it.
    reply("device.heartbeat", {{"c", 0}});
    reply("auth.logout", {{"c", 0}});
    call(QStringLiteral("device.heartbeat"));
    EXPECT_TRUE(lastQuery()["envelope"]["s"].is_null());
    call(QStringLiteral("auth.logout"));
    EXPECT_EQ(lastQuery()["envelope"]["s"], "token-1");

    // With the stored token removed, logout is still sent, now with null in place of the token.
    security::ApiConfig().saveSessionToken(std::nullopt);
    call(QStringLiteral("auth.logout"));
    EXPECT_TRUE(lastQuery()["envelope"]["s"].is_null());
}

TEST_F(QueryClientTest, ReplyCodesAndDataShapes)
{
    // Missing data and null data both come back as an empty object, so callers can look up keys
    // without checking for null first. A list is refused, as the result is promised to be an
    // object.
    reply("a.nodata", {{"c", 0}});
    EXPECT_EQ(call(QStringLiteral("a.nodata")), util::Json::object());
    reply("a.nulldata", {{"c", 0}, {"d", nullptr}});
    EXPECT_EQ(call(QStringLiteral("a.nulldata")), util::Json::object());
    reply("a.listdata", {{"c", 0}, {"d", {1, 2}}});
    EXPECT_THROW(call(QStringLiteral("a.listdata")), std::runtime_error);

    struct Case {
        const char *action;
        util::Json inner;
        int code;
        QString message;
    };
    // A reply without c is a failure with code -1, not a success by default. A missing message is
    // replaced by a general text, while a message the panel did send is passed on unchanged.
    const std::vector<Case> cases = {
        {"a.noc", {{"m", "nope"}}, -1, "nope"},
        {"a.nocm", util::Json::object(), -1, QStringLiteral("请求失败")},
        {"a.refused", {{"c", 2}, {"m", "邮箱已存在"}}, 2, QStringLiteral("邮箱已存在")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        // These rules have no count and stay in place, which does no harm because each case uses
        // an action name of its own.
        reply(c.action, c.inner);
        try {
            call(QString::fromLatin1(c.action));
            // Without this line a call that wrongly succeeds would leave the case with no check at
            // all.
            ADD_FAILURE() << "no error";
        } catch (const EncryptedHttpException &error) {
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

// How a query ends under each scripted gateway answer or reply fault.
struct Outcome {
    // Names the exception that ended the query, or Data when it succeeded. Only Encrypted carries
    // a code; the others leave it at 0.
    enum Kind { Data, Encrypted, DeviceLimit, DeviceKicked, Crypto } kind = Data;
    int code = 0;
    QString message;
};

// One row of the fault table. The rule part is completed by the loop with the path, a reply and,
// unless given, a count of one.
struct FaultCase {
    const char *name;
    util::Json rule; // merged into a rule for the query path
    Outcome expected;
    // When set, the loop calls forceRawPath before the query, so that the bare HTTP status is met
    // on that route.
    bool rawPath = false;
};

// Turns the end of a query into a value that can be compared, so success and four kinds of failure
// fit one table. On success the message holds the reply's answer field. Other exceptions are not
// caught and fail the test.
Outcome outcomeOf(const std::function<util::Json()> &query)
{
    try {
        const util::Json data = query();
        return {Outcome::Data, 0, QString::fromStdString(data.value("answer", std::string()))};
    } catch (const EncryptedHttpException &error) {
        return {Outcome::Encrypted, error.code(), error.message()};
    } catch (const panel::DeviceLimitExceededException &error) {
        return {Outcome::DeviceLimit, 0, error.message()};
    } catch (const panel::DeviceKickedException &error) {
        return {Outcome::DeviceKicked, 0, error.message()};
    } catch (const security::CryptoError &) {
        return {Outcome::Crypto, 0, {}};
    }
}

TEST_F(QueryClientTest, GatewayCodesAndReplyFaultsGiveTheirOutcome)
{
    const auto gateway = [](int code) { return util::Json{{"gateway", {{"code", code}, {"message", "m"}}}}; };
    // The 1001 row needs a count of two, because the client refreshes its key and sends the query
    // again; the second 1001 is final. The tampered rows show the order of checks: with a
    // signature the change is caught there, and without one it gets as far as decryption and ends
    // as a CryptoError. The offset of -301 is one second past the 300 that are tolerated.
    const std::vector<FaultCase> cases = {
        {"1001 twice: one refresh, then the error", {{"gateway", {{"code", 1001}, {"message", "m"}}}, {"times", 2}},
         {Outcome::Encrypted, 1001, QStringLiteral("密钥无效: m")}},
        {"1003", gateway(1003), {Outcome::Encrypted, 1003, QStringLiteral("签名验证失败: m")}},
        {"1004", gateway(1004), {Outcome::Encrypted, 1004, QStringLiteral("解密失败: m")}},
        {"1005 unchanged", gateway(1005), {Outcome::Encrypted, 1005, "m"}},
        {"4001", gateway(4001), {Outcome::Encrypted, 4001, "Invalid parameters: m"}},
        {"3001", gateway(3001), {Outcome::DeviceLimit, 0, "m"}},
        {"3002", gateway(3002), {Outcome::DeviceKicked, 0, "m"}},
        {"408 over the raw path", {{"status", 408}}, {Outcome::Encrypted, 408, "HTTP 408"}, true},
        {"502 over the raw path", {{"status", 502}}, {Outcome::Encrypted, 502, "HTTP 502"}, true},
        {"503 over the raw path", {{"status", 503}}, {Outcome::Encrypted, 503, "HTTP 503"}, true},
        {"bad signature", {{"signature", "bad"}}, {Outcome::Encrypted, 500, QStringLiteral("响应签名验证失败")}},
        {"upper-case signature", {{"signature", "upper"}}, {Outcome::Encrypted, 500, QStringLiteral("响应签名验证失败")}},
        {"missing signature is accepted", {{"signature", "missing"}}, {Outcome::Data, 0, "yes"}},
        {"empty signature is accepted", {{"signature", "empty"}}, {Outcome::Data, 0, "yes"}},
        {"outer code 0 beside the reply", {{"outer_code", 0}}, {Outcome::Data, 0, "yes"}},
        {"outer code null beside the reply", {{"outer_code", nullptr}}, {Outcome::Data, 0, "yes"}},
        {"tampered ciphertext", {{"tamper", true}}, {Outcome::Encrypted, 500, QStringLiteral("响应签名验证失败")}},
        {"tampered ciphertext, unsigned", {{"tamper", true}, {"signature", "missing"}}, {Outcome::Crypto, 0, {}}},
        {"stale timestamp", {{"timestamp_offset", -301}}, {Outcome::Encrypted, 500, QStringLiteral("响应已过期，拒绝接受")}},
        {"short nonce", {{"iv_length", 8}}, {Outcome::Encrypted, 500, QStringLiteral("IV长度无效")}},
        {"short tag", {{"tag_length", 12}}, {Outcome::Encrypted, 500, QStringLiteral("Tag长度无效")}},
        {"no tag", {{"drop_fields", {"tag"}}}, {Outcome::Encrypted, 500, QStringLiteral("响应缺少加密字段")}},
    };
    for (const FaultCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Rules left over from the case before could answer this query, so the panel starts empty
        // each time.
        panel.clearRules();
        if (c.rawPath)
            forceRawPath(0);
        util::Json rule = c.rule;
        rule["match"] = {{"path", kQueryPath}};
        if (!rule.contains("times"))
            rule["times"] = 1;
        // Every case carries the same good reply, so a fault that goes unnoticed shows up as Data
        // with "yes".
        rule["reply"] = {{"c", 0}, {"d", {{"answer", "yes"}}}};
        panel.addRule(rule);

        const Outcome got = outcomeOf([] { return call(QStringLiteral("user.info")); });
        EXPECT_EQ(got.kind, c.expected.kind);
        EXPECT_EQ(got.code, c.expected.code);
        EXPECT_EQ(got.message, c.expected.message);
    }
}

TEST_F(QueryClientTest, CodeOneThousandOneRefreshesTheKeyOnceForAllWaitingQueries)
{
    // The rule has no count since it answers four queries in the end: the first one and the three
    // that are repeated.
    reply("user.info", {{"c", 0}, {"d", {{"n", 1}}}});
    call(QStringLiteral("user.info")); // registers the first key
    // Kept to prove at the end that the refresh brought in a different key.
    const QString firstKeyId = panel::SessionKeyExchange::instance().keyInfo()->keyId;
    panel.revokeKeys(); // the service forgets it: every query now meets 1001
    // The refresh's registration is held until every query has met its 1001.
    panel.addRule({{"match", {{"path", "/api/v2/key/register"}}}, {"hold", true}, {"times", 1}});
    // The capture starts after the first query, so that query's log line is not among those
    // counted below.
    LogCapture log;
    // Counts answered queries by the log line without an action name. The line with the action has
    // the name before the arrow and does not match, so each answer counts once.
    const auto answered = [&log] {
        return log.lines().filter(QStringLiteral("[EncryptedHttp] v2 query -> ")).size();
    };

    // Sized before the coroutines start and never resized, because each of them keeps a pointer to
    // its element.
    std::vector<std::optional<util::Json>> results(3);
    int finished = 0;
    // Everything the coroutine needs comes in as parameters, which are copied into its frame, so
    // it does not depend on captures of the lambda object while it is suspended.
    auto one = [](std::optional<util::Json> *result, int *finished) -> QCoro::Task<> {
        *result = co_await panel::callAction(QStringLiteral("user.info"));
        ++*finished;
    };
    // QCoro tasks start when they are called, so all three queries are already under way when the
    // waiting begins.
    std::vector<QCoro::Task<>> running;
    for (auto &result : results)
        running.push_back(one(&result, &finished));
    // Only when three answers are in may the registration go on. If it were released earlier, a
    // slower query could find the new key ready and never meet 1001, and the sharing of one
    // refresh would go untested.
    ASSERT_TRUE(waitUntil([&] { return answered() == 3; }));
    panel.release();
    ASSERT_TRUE(waitUntil([&] { return finished == 3; }));

    for (const auto &result : results)
        EXPECT_EQ(result, (util::Json{{"n", 1}}));
    EXPECT_EQ(panel.requests("/api/v2/key/register").size(), 2u); // the first key and one refresh
    EXPECT_NE(panel::SessionKeyExchange::instance().keyInfo()->keyId, firstKeyId);
}

TEST_F(QueryClientTest, CodeOneThousandOneFailsAtOnceWhenTheRefreshFails)
{
    reply("user.info", {{"c", 0}});
    call(QStringLiteral("user.info"));
    panel.revokeKeys();
    // The registration is refused with 5001, so the refresh cannot produce a key.
    panel.addRule({{"match", {{"path", "/api/v2/key/register"}}}, {"gateway", {{"code", 5001}, {"message", "x"}}}});
    try {
        call(QStringLiteral("user.info"));
        ADD_FAILURE() << "no error";
    } catch (const EncryptedHttpException &error) {
        // The caller sees the 1001 that started it all and not the 5001 of the failed refresh.
        EXPECT_EQ(error.code(), 1001);
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("密钥无效: ")));
    }
    EXPECT_EQ(panel.requests(kQueryPath).size(), 2u); // the query was not sent again
}

TEST_F(QueryClientTest, AReplyIsCheckedWithTheKeyOfItsOwnRequest)
{
    reply("slow.action", {{"c", 0}, {"d", {{"slow", true}}}});
    call(QStringLiteral("slow.action")); // registers the first key
    // This rule has to go to the front, because the lasting rule for the same action would
    // otherwise answer at once. It holds one reply back and leaves later queries alone.
    panel.addRule({{"match", {{"path", kQueryPath}, {"action", "slow.action"}}}, {"hold", true}, {"times", 1},
                   {"reply", {{"c", 0}, {"d", {{"slow", true}}}}}},
                  /*first=*/true);

    std::optional<util::Json> slow;
    QString failure;
    // An exception is stored as text so that the wait below ends on failure too, and the final
    // check can print the reason.
    auto query = [](std::optional<util::Json> *result, QString *failure) -> QCoro::Task<> {
        try {
            *result = co_await panel::callAction(QStringLiteral("slow.action"));
        } catch (const std::exception &error) {
            *failure = QString::fromUtf8(error.what());
        }
    };
    auto running = query(&slow, &failure);
    // While the reply is on its way, another query refreshes the session key.
    ASSERT_TRUE(waitUntil([&] { return panel.requests(kQueryPath).size() == 2; }));
    // Request number two is the held one, so it has been sent under the first key by now.
    const QString firstKeyId = panel::SessionKeyExchange::instance().keyInfo()->keyId;
    // The session key is replaced while the reply is outstanding. A client that looked up the
    // current key only on arrival would check the reply with the wrong one.
    ASSERT_TRUE(runTask(panel::SessionKeyExchange::instance().refreshSessionKey()));
    ASSERT_NE(panel::SessionKeyExchange::instance().keyInfo()->keyId, firstKeyId);
    // Confirms that the query is still waiting, so the key change really happened before its reply
    // arrived.
    EXPECT_FALSE(slow.has_value());
    panel.release();
    ASSERT_TRUE(waitUntil([&] { return slow.has_value() || !failure.isEmpty(); }));
    EXPECT_EQ(slow, (util::Json{{"slow", true}})) << failure.toStdString();
}

TEST_F(QueryClientTest, AFailedFirstInitialisationIsRetriedByTheNextQuery)
{
    // The device identity the start-up installs, on a computer that tells
    // nothing about itself: the id it makes is a random UUID.
    FakeDeviceFacts facts;
    facts.identifier.clear();
    facts.computerMode = FakeDeviceFacts::Mode::fail;
    // Both singletons are dropped before the identity is installed, so that neither keeps values
    // from before the facts were changed.
    account::DeviceManager::resetInstance();
    account::DeviceFingerprint::resetInstance();
    account::installDeviceIdentity();
    // The guard also runs when an ASSERT leaves the test early. As it is declared after facts it
    // is destroyed first, so the identity is removed while the facts still exist.
    const auto uninstall = qScopeGuard([] {
        panel::installDeviceIdSource({});
        account::DeviceManager::resetInstance();
        account::DeviceFingerprint::resetInstance();
    });

    // A fresh store that refuses to keep the device id the start-up makes.
    FaultyPreferencesStore &store = FaultyPreferencesStore::install();
    restartProcess();
    storeClientKeyPair();
    // Only the write of the device id fails, so that is the one step that can stop the
    // initialisation here.
    store.failWritesOf.insert(QStringLiteral("secure_device_id"));
    // The storage error reaches the caller as it is. The client must not count as initialised
    // afterwards, and nothing may have been sent, since an id that could not be kept would be lost
    // at the next start.
    EXPECT_THROW(call(QStringLiteral("user.info")), platform::PreferencesError);
    EXPECT_FALSE(panel::EncryptedHttp::instance().isInitialized());
    EXPECT_TRUE(panel.requests().empty());

    // The process is not restarted between the attempts: the next call alone has to run the
    // initialisation again.
    store.failWritesOf.clear();
    reply("user.info", {{"c", 0}, {"d", {{"ok", true}}}});
    EXPECT_EQ(call(QStringLiteral("user.info")), (util::Json{{"ok", true}}));
    EXPECT_TRUE(panel::EncryptedHttp::instance().isInitialized());

    // The start-up made a device id once; registration and query carried it.
    const auto deviceId = security::readSecure(security::secure_keys::kDeviceId);
    ASSERT_TRUE(deviceId);
    EXPECT_FALSE(QUuid::fromString(*deviceId).isNull());
    // Registration puts the id in its body and the query puts it in a header; both must match the
    // stored one, or the panel would see two devices.
    EXPECT_EQ(panel.requests("/api/v2/key/register")[0]["body"]["device_id"], deviceId->toStdString());
    EXPECT_EQ(lastQuery()["headers"]["x-device-id"], deviceId->toStdString());
    // After a restart the id is read back from the store. A random id made anew would differ, so
    // equality shows that the first one was reused.
    restartProcess();
    call(QStringLiteral("user.info"));
    EXPECT_EQ(security::readSecure(security::secure_keys::kDeviceId), deviceId);
}

} // namespace
} // namespace solvane::test
