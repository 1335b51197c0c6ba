// Session key registration against the fake panel, and the fallbacks when it fails.
#include "support/query_test_env.h"

#include "panel/airport_service.h"
#include "panel/session_key_exchange.h"
#include "platform/clock.h"
#include "security/crypto_encoding.h"
#include "security/crypto_service.h"
#include "security/secure_keys.h"
#include "security/secure_storage.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace solvane::test {
namespace {

using panel::KeySource;
using panel::SessionKeyExchange;

constexpr const char *kRegisterPath = "/api/v2/key/register";

SessionKeyExchange &keys() { return SessionKeyExchange::instance(); }

// Turns a failed registration into its error text. A call that does not throw gives an empty
// string, which cannot start with any of the expected texts, so an unexpected success fails the
// test.
QString registrationError(QCoro::Task<std::optional<QByteArray>> task)
{
    try {
        runTask(std::move(task));
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

bool isLocalKeyId(const QString &keyId)
{
    // The form is local_, digits, an underscore and exactly 16 lowercase hex digits, such as
    // local_1700000000_0123456789abcdef. The anchors reject anything before or after it.
    static const QRegularExpression form(QStringLiteral("^local_\\d+_[0-9a-f]{16}$"));
    return form.match(keyId).hasMatch();
}

class KeyExchangeTest : public PanelEnvironment {
protected:
    // Adds the registration path only when the rule has no match of its own. A caller that passes
    // a match, for instance to limit a rule to the raw path, must include the path itself.
    void scriptRegistration(util::Json rule)
    {
        if (!rule.contains("match"))
            rule["match"] = {{"path", kRegisterPath}};
        panel.addRule(std::move(rule));
    }
};

TEST_F(KeyExchangeTest, RegistersAtTheDefaultApiBaseUrlAndKeepsTheUnwrappedKey)
{
    // A middleware node is current, yet the key is registered with the service itself.
    endpoints.current = node(1);
    const QByteArray key = runTask(keys().getSessionKey());

    const util::Json registrations = panel.requests(kRegisterPath);
    ASSERT_EQ(registrations.size(), 1u);
    const util::Json &request = registrations[0];
    // Node 0 stands behind the default API base URL, so this shows that the current middleware
    // node 1 was passed over.
    EXPECT_EQ(request["node"], 0);
    EXPECT_EQ(request["headers"]["x-device-id"], "device-under-test");
    EXPECT_EQ(request["headers"]["x-airport-id"], panel::AirportService::kDefaultAirportId);
    // Collected in the order of the body, so the comparison below fixes the order of the fields as
    // well as their names. Adding, dropping or moving a field in the request breaks it.
    std::vector<std::string> fields;
    for (const auto &item : request["body"].items())
        fields.push_back(item.key());
    EXPECT_EQ(fields, (std::vector<std::string>{"device_id", "public_key", "client_version", "platform", "timestamp"}));
    EXPECT_EQ(request["body"]["client_version"], "1.1.6");
    EXPECT_EQ(request["body"]["platform"], "macos");
    EXPECT_TRUE(QString::fromStdString(request["body"]["public_key"]).startsWith("MII"));

    // The key the service chose, unwrapped with the client's private key.
    ASSERT_TRUE(keys().keyInfo());
    // The panel keeps its own record of the keys it issued, in hex by key id. Comparing with that
    // record shows that unwrapping gave back the very bytes the service chose, not just some key
    // of the right size.
    const QString keyId = keys().keyInfo()->keyId;
    EXPECT_EQ(QString::fromStdString(panel.keys()[keyId.toStdString()]), security::byteToHex(key));
    EXPECT_EQ(keys().keyInfo()->source, KeySource::Remote);
    // The creation time is the timestamp sent with the request, not a second reading of the clock
    // after the answer.
    EXPECT_EQ(keys().keyInfo()->createdAt, request["body"]["timestamp"].get<qint64>());

    // Kept in the secure storage, with its metadata and hash.
    EXPECT_EQ(security::SecureStorage::instance().readMasterKey(), key);
    // The key, its metadata and its hash are separate entries in the storage, so each is read back
    // on its own.
    EXPECT_EQ(security::readSecureJson(security::secure_keys::kKeyId), keys().keyInfo()->toJson());
    EXPECT_EQ(security::readSecure(security::secure_keys::kAesKeyHash),
              security::byteToHex(security::CryptoService::sha256Digest(key)));

    // A valid registered key is reused without another registration.
    EXPECT_EQ(runTask(keys().getSessionKey()), key);
    EXPECT_EQ(panel.requests(kRegisterPath).size(), 1u);
}

// Each scripted expiry applies to one registration, so a later one gets the panel's normal answer.
// Both ways of reuse are told apart by comparing the keys returned.
TEST_F(KeyExchangeTest, ExpiryDecidesWhenTheNextCallRegistersAgain)
{
    // A null expiry means the key does not run out: keyInfo holds no value and the second call
    // returns the same key.
    scriptRegistration({{"expires_at", nullptr}, {"times", 1}});
    const QByteArray lasting = runTask(keys().getSessionKey());
    EXPECT_FALSE(keys().keyInfo()->expiresAt.has_value());
    EXPECT_EQ(runTask(keys().getSessionKey()), lasting);

    restartProcess();
    // Already ten seconds over when the key arrives. The call that registered it still returns it,
    // and only the following call finds it expired and registers again.
    const qint64 past = panel::unixSecondsNow() - 10;
    scriptRegistration({{"expires_at", past}, {"times", 1}});
    const QByteArray expired = runTask(keys().getSessionKey());
    EXPECT_EQ(keys().keyInfo()->expiresAt, past);
    const QByteArray next = runTask(keys().getSessionKey());
    EXPECT_NE(next, expired);
    // One registration for the lasting key, one after the restart and one to replace the expired
    // key. The call that reused the lasting key adds none.
    EXPECT_EQ(panel.requests(kRegisterPath).size(), 3u);
}

TEST_F(KeyExchangeTest, FailedRegistrationsGiveTheirTextAndALocalKey)
{
    // The rule is what the panel answers with, and text is compared as a prefix so that anything
    // following it is left open.
    struct Case {
        const char *name;
        util::Json rule;
        QString text; // start of the error text
    };
    const std::vector<Case> cases = {
        {"service error", {{"gateway", {{"code", 5001}, {"message", "no keys"}}}}, "Key registration error: no keys"},
        {"service error without message", {{"gateway", {{"code", 7}}}}, "Key registration error: null"},
        {"data is a list", {{"data", util::Json::array()}}, "Invalid data format"},
        {"not JSON", {{"status", 200}, {"body", "<html>"}}, "Invalid response format"},
        // A key that is not 32 bytes could never encrypt a query.
        {"16-byte key", {{"key_length", 16}}, "Invalid session key length"},
        {"raw-path 500", {{"status", 500}, {"match_via", "raw"}}, "Key registration failed: 500"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        panel.clearRules();
        util::Json rule = c.rule;
        // match_via is a marker of this table and not part of a panel rule, so it is removed
        // before the rule is sent. It selects the raw path, where a 500 arrives as a status to be
        // reported by the registration code.
        if (rule.contains("match_via")) {
            forceRawPath(0);
            rule.erase("match_via");
        }
        rule["times"] = 1;
        scriptRegistration(rule);
        // registerKey is called directly because it lets the error out; getSessionKey would hide
        // it behind a local key.
        EXPECT_TRUE(registrationError(keys().registerKey()).startsWith(c.text));
    }

    // getSessionKey swallows the failure and makes a local key each time.
    panel.clearRules();
    // No times limit here, so both calls below meet the same failure.
    scriptRegistration({{"gateway", {{"code", 5001}, {"message", "down"}}}});
    const QByteArray first = runTask(keys().getSessionKey());
    // Copied before the second call, which replaces the key info.
    const QString firstId = keys().keyInfo()->keyId;
    const QByteArray second = runTask(keys().getSessionKey());
    EXPECT_TRUE(isLocalKeyId(firstId)) << firstId.toStdString();
    EXPECT_TRUE(isLocalKeyId(keys().keyInfo()->keyId));
    EXPECT_NE(firstId, keys().keyInfo()->keyId);
    EXPECT_NE(first, second);
    EXPECT_EQ(keys().keyInfo()->source, KeySource::Local);
    // The storage follows the latest local key, so the first one has been overwritten.
    EXPECT_EQ(security::SecureStorage::instance().readMasterKey(), second);
}

TEST_F(KeyExchangeTest, AnUnreachableKeyApiFallsBackToAValidStoredRemoteKey)
{
    const QByteArray registered = runTask(keys().getSessionKey());
    // The restart comes after a successful registration, so the key can only be found again
    // through the storage. The next call would register anew, and falls back to the stored key
    // because the panel is stopped.
    restartProcess();
    panel.stop(); // nothing answers any more
    EXPECT_EQ(runTask(keys().getSessionKey()), registered);
    EXPECT_EQ(keys().keyInfo()->source, KeySource::Remote);
}

TEST_F(KeyExchangeTest, AnUnreadableStoredKeyRecordCountsAsNoStoredKey)
{
    // The stored key has a valid length, so the unknown source in its record is what must
    // disqualify it. With the panel stopped as well, a new local key is the only way left.
    security::SecureStorage::instance().writeMasterKey(QByteArray(32, 'k'));
    security::writeSecureJson(security::secure_keys::kKeyId, {{"key_id", "x"}, {"source", "quantum"}});
    panel.stop();
    QByteArray key;
    // The assignment sits inside the macro so that an exception from reading the record is
    // reported as a failure, while the key stays available for the checks below.
    EXPECT_NO_THROW(key = runTask(keys().getSessionKey()));
    EXPECT_EQ(key.size(), 32);
    EXPECT_NE(key, QByteArray(32, 'k'));
    EXPECT_TRUE(isLocalKeyId(keys().keyInfo()->keyId));
}

TEST_F(KeyExchangeTest, WithoutADeviceIdNothingIsSent)
{
    security::deleteSecure(security::secure_keys::kDeviceId);
    // A missing device id is reported as an empty optional, not as an exception, unlike the
    // failures of a request that was sent.
    EXPECT_FALSE(runTask(keys().registerKey()).has_value());
    EXPECT_TRUE(panel.requests(kRegisterPath).empty());
}

TEST_F(KeyExchangeTest, APendingQrTokenTravelsWithRegistrationsUntilCleared)
{
    // The surrounding spaces are trimmed before sending, as the first registration shows with
    // qr-123. An empty string clears the token, and the field then disappears from the body
    // instead of being sent empty.
    keys().setPendingQrToken(QStringLiteral("  qr-123 "));
    ASSERT_TRUE(runTask(keys().registerKey()));
    keys().setPendingQrToken(QString());
    ASSERT_TRUE(runTask(keys().registerKey()));
    const util::Json registrations = panel.requests(kRegisterPath);
    ASSERT_EQ(registrations.size(), 2u);
    EXPECT_EQ(registrations[0]["body"]["qr_token"], "qr-123");
    EXPECT_FALSE(registrations[1]["body"].contains("qr_token"));
}

TEST_F(KeyExchangeTest, AServiceConfigurationIsHandedOnBeforeTheKeyIsKept)
{
    // Stays empty unless the handler runs, which tells a handler that was never called from one
    // that got an empty configuration.
    std::optional<util::Json> received;
    // The handler has to return a task, so it is written as a coroutine; co_return makes it one
    // even though nothing is awaited.
    SessionKeyExchange::setServiceConfigHandler([&received](util::Json config) -> QCoro::Task<> {
        received = std::move(config);
        co_return;
    });
    scriptRegistration({{"service_config", {{"airport_id", "AIRPORT_E07C3D19A6F4"}}}, {"times", 1}});
    ASSERT_TRUE(runTask(keys().registerKey()));
    ASSERT_TRUE(received);
    EXPECT_EQ((*received)["airport_id"], "AIRPORT_E07C3D19A6F4");
}

// 429 answers arrive as results only over the raw path; the waits run on a manual clock.
class KeyExchangeRateLimitTest : public KeyExchangeTest {
protected:
    void SetUp() override
    {
        KeyExchangeTest::SetUp();
        platform::Clock::setInstance(&clock);
        forceRawPath(0);
    }
    // The global pointer is cleared here because the manual clock is a member of this fixture and
    // is destroyed soon after.
    void TearDown() override
    {
        platform::Clock::setInstance(nullptr);
        KeyExchangeTest::TearDown();
    }

    // Counts attempts, not requests. Every attempt leaves two entries in the log, one from the
    // client that was reset and one via the raw path, and only the second is counted.
    size_t rawRegistrations()
    {
        size_t count = 0;
        for (const auto &request : panel.requests(kRegisterPath))
            count += request["via"] == "raw" ? 1 : 0;
        return count;
    }

    // Runs the registration; after each 429 it checks that the client sleeps for
    // exactly the wait due, and moves the clock on by it.
    std::pair<std::optional<QByteArray>, QString> registerAdvancingClock()
    {
        std::optional<QByteArray> key;
        QString error;
        bool done = false;
        // The coroutine gets its targets as pointer parameters, which are copied into its frame.
        // Captures would live in the lambda object and not in the frame.
        auto run = [](SessionKeyExchange *exchange, std::optional<QByteArray> *key, QString *error,
                      bool *done) -> QCoro::Task<> {
            try {
                *key = co_await exchange->registerKey();
            } catch (const std::exception &failure) {
                *error = QString::fromUtf8(failure.what());
            }
            *done = true;
        };
        auto task = run(&keys(), &key, &error, &done);
        for (size_t attempt = 0; attempt < SessionKeyExchange::kRateLimitWaits.size(); ++attempt) {
            // Waits until this attempt's raw request has been logged and a timer is running. The
            // request alone is not enough, since the clock could then be advanced before the
            // client has begun to sleep, and the wait would start too late.
            EXPECT_TRUE(waitUntil([&] { return done || (rawRegistrations() > attempt && clock.activeTimerCount() > 0); }));
            if (done)
                break;
            const auto wait = SessionKeyExchange::kRateLimitWaits[attempt];
            // Stops one second short and expects the timer to be still pending, then adds the last
            // second. For a wait of 5 s the clock moves by 4 s and 1 s, so a client that sleeps
            // too briefly is caught.
            clock.advance(wait - std::chrono::seconds(1));
            EXPECT_GT(clock.activeTimerCount(), 0) << "woke early before attempt " << attempt + 2;
            clock.advance(std::chrono::seconds(1));
            waited += wait;
        }
        // After the last wait one more attempt is under way, and its result decides between a key
        // and an error.
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return {key, error};
    }

    platform::ManualClock clock;
    // Sum of the waits that were really run through, which lets a test check the total without
    // depending on real time.
    std::chrono::milliseconds waited{0};
};

TEST_F(KeyExchangeRateLimitTest, ThreeRateLimitsAreWaitedOut)
{
    // Attempts one to three use up the 429 answers after waits of 5, 15 and 45 s, and the fourth
    // succeeds, 65 s in all on the manual clock.
    scriptRegistration({{"match", {{"path", kRegisterPath}, {"via", "raw"}}}, {"status", 429}, {"times", 3}});
    const auto [key, error] = registerAdvancingClock();
    EXPECT_TRUE(key.has_value()) << error.toStdString();
    EXPECT_EQ(waited, std::chrono::seconds(5 + 15 + 45));
    EXPECT_EQ(panel.requests(kRegisterPath).size(), 4u * 2u); // each attempt: client reset, then raw
}

TEST_F(KeyExchangeRateLimitTest, AFourthRateLimitGivesUp)
{
    // Without a times limit the fourth attempt is refused too. No wait follows it, and the
    // registration ends with an error.
    scriptRegistration({{"match", {{"path", kRegisterPath}, {"via", "raw"}}}, {"status", 429}});
    const auto [key, error] = registerAdvancingClock();
    EXPECT_FALSE(key.has_value());
    EXPECT_EQ(error, "Key exchange rate limited after 3 retries");
}

} // namespace
} // namespace solvane::test
