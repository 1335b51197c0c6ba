/*
 * Tests how ApiConfig moves plain legacy preferences into secure storage and how it keeps the
 * session token. Each test plants plain or secure values, calls short-lived ApiConfig objects and
 * reads both kinds of storage back. The cached token and the mark that migration has run outlive
 * those objects, so restart() is what gives a test the state of a new process. Faulty preference
 * stores stand in where a write or a removal has to fail.
 */
#include "support/secure_test_env.h"

#include "security/api_config.h"
#include "security/secure_keys.h"
#include "security/secure_storage.h"

using namespace solvane;
using security::ApiConfig;
namespace keys = security::secure_keys;

namespace {

// Compared as whole log lines, so a change of wording in ApiConfig has to be repeated here.
const char *const kMigrating = "[ApiConfig] Migrating auth data to secure storage...";
const char *const kCompleted = "[ApiConfig] Migration completed";

class ApiConfigTest : public test::SecureEnvironment {
protected:
    // Reads the stored text without decrypting it, which lets a test see the "ENC:" mark or the
    // absence of an entry. The key gets the storage prefix: "auth_v2_session_token" is looked up
    // as "secure_auth_v2_session_token".
    std::optional<QString> rawSecure(const QString &key) { return preferences().getString("secure_" + key); }
};

} // namespace

TEST_F(ApiConfigTest, LegacyTokenMovesIntoSecureStorageOnce)
{
    preferences().setString("api_token", "legacy-token");
    preferences().setString("api_auth_data", "{\"auth\":1}");
    preferences().setString("panel_cookie", "PHPSESSID=abc");
    {
        test::LogCapture log;
        // The legacy token is not the session token.
        EXPECT_FALSE(ApiConfig().readSessionToken().has_value());
        EXPECT_EQ(log.lines(), QStringList({kMigrating, kCompleted}));
    }
    for (const char *plain : {"api_token", "api_auth_data", "panel_cookie"})
        EXPECT_FALSE(preferences().contains(plain)) << plain;
    EXPECT_TRUE(rawSecure(keys::kApiToken)->startsWith("ENC:"));
    EXPECT_EQ(security::readSecure(keys::kApiToken), QStringLiteral("legacy-token"));
    EXPECT_EQ(security::readSecure(keys::kApiAuthData), QStringLiteral("{\"auth\":1}"));
    EXPECT_EQ(ApiConfig().panelCookie(), QStringLiteral("PHPSESSID=abc"));

    // Nothing left to move in the next process.
    restart();
    // A fresh capture after the restart: an empty log shows that migration does not even announce
    // itself when no plain value is left.
    test::LogCapture log;
    EXPECT_EQ(ApiConfig().panelCookie(), QStringLiteral("PHPSESSID=abc"));
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(ApiConfigTest, EmptyLegacyTokenStaysAndMigrationRepeatsNextProcess)
{
    preferences().setString("api_token", "");
    for (int process = 0; process < 2; ++process) {
        test::LogCapture log;
        ApiConfig().migrateAuthData();
        ApiConfig().migrateAuthData(); // once per process
        // Two calls give one pair of lines, so the second call did no work. The restart lets the
        // next round log the pair again, because the empty token is still there to be found.
        EXPECT_EQ(log.lines(), QStringList({kMigrating, kCompleted}));
        // An empty string, not a missing one: had the key been removed, the optional would hold
        // nothing and differ from QString().
        EXPECT_EQ(preferences().getString("api_token"), QString());
        EXPECT_FALSE(rawSecure(keys::kApiToken).has_value());
        restart();
    }
}

TEST_F(ApiConfigTest, RunCutShortBetweenWriteAndRemoveIsFinishedNextProcess)
{
    auto *store = &test::FaultyPreferencesStore::install();
    store->setString("api_token", "legacy-token");
    store->setString("api_auth_data", "auth-data");
    store->setString("panel_cookie", "cookie");
    // Only the removal fails, so the token is written securely first and the run then breaks off
    // with its plain copy still in place.
    store->failRemovalsOf = {"api_token"};

    {
        test::LogCapture log;
        // The failure ends up in the log and does not leave this call as an exception.
        ApiConfig().migrateAuthData();
        EXPECT_TRUE(log.contains("[ApiConfig] Migration error: "));
    }
    // The token reached the secure storage, its plain copy could not be removed.
    EXPECT_EQ(security::readSecure(keys::kApiToken), QStringLiteral("legacy-token"));
    EXPECT_EQ(store->getString("api_token"), QStringLiteral("legacy-token"));
    // The cookie is still plain because the run stopped at the token.
    EXPECT_EQ(store->getString("panel_cookie"), QStringLiteral("cookie"));
    const auto securedToken = store->getString("secure_auth_api_token");

    store->failRemovalsOf.clear();
    // Without the restart the once-per-process mark would keep panelCookie() from trying the
    // migration again.
    restart();
    EXPECT_EQ(ApiConfig().panelCookie(), QStringLiteral("cookie"));
    for (const char *plain : {"api_token", "api_auth_data", "panel_cookie"})
        EXPECT_FALSE(store->contains(plain)) << plain;
    // The token already moved is not written again.
    EXPECT_EQ(store->getString("secure_auth_api_token"), securedToken);
    EXPECT_EQ(security::readSecure(keys::kApiAuthData), QStringLiteral("auth-data"));
}

TEST_F(ApiConfigTest, SecureValueWinsOverALeftoverPlainCopy)
{
    // Sets up what an interrupted run leaves behind: the token in both places. The next run has to
    // drop the plain copy and still go on to the cookie.
    security::writeSecure(keys::kApiToken, "moved-earlier");
    preferences().setString("api_token", "moved-earlier");
    preferences().setString("panel_cookie", "cookie");
    ApiConfig().migrateAuthData();
    EXPECT_EQ(security::readSecure(keys::kApiToken), QStringLiteral("moved-earlier"));
    EXPECT_FALSE(preferences().contains("api_token"));
    EXPECT_EQ(security::readSecure(keys::kPanelCookie), QStringLiteral("cookie"));
}

TEST_F(ApiConfigTest, SessionTokenIsCachedAndShared)
{
    ApiConfig().saveSessionToken(QStringLiteral("tok-1"));
    EXPECT_TRUE(rawSecure(keys::kSessionToken)->startsWith("ENC:"));
    // Another ApiConfig sees the cached token even when storage changes underneath.
    security::deleteSecure(keys::kSessionToken);
    // Each ApiConfig() is a temporary that is gone after its statement, so the token can only come
    // from state shared between objects.
    EXPECT_EQ(ApiConfig().readSessionToken(), QStringLiteral("tok-1"));

    // Drops the cache. The stored token was deleted above, so this read finds nothing in either
    // place.
    restart();
    EXPECT_FALSE(ApiConfig().readSessionToken().has_value());
    // An absent token is not cached: a later store is seen.
    security::writeSecure(keys::kSessionToken, "tok-2");
    EXPECT_EQ(ApiConfig().readSessionToken(), QStringLiteral("tok-2"));
}

TEST_F(ApiConfigTest, EmptyTokenIsCachedButNotStored)
{
    security::writeSecure(keys::kSessionToken, "old");
    preferences().setString("v2_session_token", "legacy");
    // An empty token is a value, unlike std::nullopt. It clears the secure entry and the plain
    // legacy one, yet stays cached as the answer to later reads.
    ApiConfig().saveSessionToken(QString());
    EXPECT_FALSE(rawSecure(keys::kSessionToken).has_value());
    EXPECT_FALSE(preferences().contains("v2_session_token"));
    security::writeSecure(keys::kSessionToken, "written-elsewhere");
    EXPECT_EQ(ApiConfig().readSessionToken(), QString()); // from the cache, not storage
}

TEST_F(ApiConfigTest, NoTokenForgetsAndDeletes)
{
    ApiConfig().saveSessionToken(QStringLiteral("tok"));
    // In contrast to an empty token, std::nullopt leaves no cached value: the read below returns
    // no token at all, not an empty one.
    ApiConfig().saveSessionToken(std::nullopt);
    EXPECT_FALSE(rawSecure(keys::kSessionToken).has_value());
    EXPECT_FALSE(ApiConfig().readSessionToken().has_value());
}

TEST_F(ApiConfigTest, LegacySessionTokenIsRemovedNeverMoved)
{
    preferences().setString("v2_session_token", "legacy-v2");
    // Reading neither returns the legacy session token nor touches it; only clearAuthTokens()
    // below removes it.
    EXPECT_FALSE(ApiConfig().readSessionToken().has_value());
    EXPECT_EQ(preferences().getString("v2_session_token"), QStringLiteral("legacy-v2"));
    ApiConfig().clearAuthTokens();
    EXPECT_FALSE(preferences().contains("v2_session_token"));
}

TEST_F(ApiConfigTest, ClearRemovesEverything)
{
    // Saving fills the cache as well as the storage, so the last read of this test would still
    // return "tok" if clearing forgot the cache.
    ApiConfig().saveSessionToken(QStringLiteral("tok"));
    for (const QLatin1String key : {keys::kApiToken, keys::kApiAuthData, keys::kPanelCookie})
        security::writeSecure(key, "value");
    for (const char *plain : {"api_token", "api_auth_data", "panel_cookie", "v2_session_token"})
        preferences().setString(plain, "plain");

    ApiConfig().clearAuthTokens();
    for (const QLatin1String key : {keys::kApiToken, keys::kApiAuthData, keys::kPanelCookie, keys::kSessionToken})
        EXPECT_FALSE(rawSecure(key).has_value()) << key.data();
    for (const char *plain : {"api_token", "api_auth_data", "panel_cookie", "v2_session_token"})
        EXPECT_FALSE(preferences().contains(plain)) << plain;
    EXPECT_FALSE(ApiConfig().readSessionToken().has_value());
}

TEST_F(ApiConfigTest, UndecryptableTokenMeansSignedOut)
{
    // The entry carries the mark of an encrypted value but cannot be decrypted. The read has to
    // answer with no token instead of throwing.
    preferences().setString("secure_auth_v2_session_token", "ENC:AAAA");
    EXPECT_FALSE(ApiConfig().readSessionToken().has_value());
}

TEST_F(ApiConfigTest, StorageErrorsReachTheCaller)
{
    auto &faulty = test::FaultyPreferencesStore::install();
    // Only the session token's entry refuses writes. Unlike a migration error, which is logged and
    // swallowed, this one has to reach whoever saves the token.
    faulty.failWritesOf = {"secure_auth_v2_session_token"};
    EXPECT_THROW(ApiConfig().saveSessionToken(QStringLiteral("tok")), platform::PreferencesError);
}
