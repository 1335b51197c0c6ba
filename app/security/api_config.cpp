/*
 * Keeps the session token and the other login values in secure storage, with the session token
 * also cached in memory for the process. Reading the token or the panel cookie first moves older
 * plain values out of the preferences, which is tried once per process. The cache and the
 * migration flag are shared without a lock.
 */
#include "security/api_config.h"

#include "platform/preferences_store.h"
#include "security/secure_keys.h"
#include "security/secure_storage.h"
#include "util/logger.h"

#include <algorithm>
#include <array>

namespace solvane::security {
namespace {

struct SharedState {
    std::optional<QString> cachedToken;
    bool migrationDone = false;
};

SharedState &shared()
{
    static SharedState state;
    return state;
}

struct LegacyValue {
    QLatin1String plainKey;
    QLatin1String secureKey;
};

// The session token's old key is not in this table: it is never migrated, only removed when the
// token is deleted.
constexpr std::array kLegacyValues{
    LegacyValue{ApiConfig::kLegacyApiToken, secure_keys::kApiToken},
    LegacyValue{ApiConfig::kLegacyAuthData, secure_keys::kApiAuthData},
    LegacyValue{ApiConfig::kLegacyPanelCookie, secure_keys::kPanelCookie},
};

const QString kTag = QStringLiteral("ApiConfig");

} // namespace

std::optional<QString> ApiConfig::readSessionToken()
{
    if (shared().cachedToken)
        return shared().cachedToken;
    migrateAuthData();
    auto token = readSecure(secure_keys::kSessionToken);
    // Only a found token is cached, so while there is none each call asks secure storage again.
    if (token)
        shared().cachedToken = token;
    return token;
}

void ApiConfig::saveSessionToken(const std::optional<QString> &token)
{
    shared().cachedToken = token;
    // An empty token is stored as no token: the secure entry is deleted, not written empty.
    if (token && !token->isEmpty()) {
        writeSecure(secure_keys::kSessionToken, *token);
        return;
    }
    deleteSecure(secure_keys::kSessionToken);
    platform::PreferencesStore::instance().remove(kLegacySessionToken);
}

void ApiConfig::clearAuthTokens()
{
    shared().cachedToken.reset();
    for (const LegacyValue &value : kLegacyValues)
        deleteSecure(value.secureKey);
    deleteSecure(secure_keys::kSessionToken);
    auto &preferences = platform::PreferencesStore::instance();
    // The plain copies must go as well, or the migration in a later process would bring the
    // cleared values back into secure storage.
    for (const LegacyValue &value : kLegacyValues)
        preferences.remove(value.plainKey);
    preferences.remove(kLegacySessionToken);
}

void ApiConfig::migrateAuthData()
{
    if (shared().migrationDone)
        return;
    // Each value is handled on its own and the plain copy is removed only after
    // the secure one exists, so a run cut short between the two steps is
    // finished by the next process without moving anything twice.
    try {
        auto &preferences = platform::PreferencesStore::instance();
        const bool anyLegacy = std::any_of(kLegacyValues.begin(), kLegacyValues.end(), [&](const LegacyValue &value) {
            return preferences.getString(value.plainKey).has_value();
        });
        if (anyLegacy) {
            util::logLine(kTag, QStringLiteral("Migrating auth data to secure storage..."));
            for (const LegacyValue &value : kLegacyValues) {
                const auto plain = preferences.getString(value.plainKey);
                // An empty plain value is skipped and stays in the preferences.
                if (!plain || plain->isEmpty())
                    continue;
                // A value already in secure storage wins, so an older plain copy cannot overwrite
                // it; the plain copy is then removed either way.
                if (!readSecure(value.secureKey))
                    writeSecure(value.secureKey, *plain);
                preferences.remove(value.plainKey);
            }
            util::logLine(kTag, QStringLiteral("Migration completed"));
        }
    } catch (const std::exception &error) {
        util::logLine(kTag, QStringLiteral("Migration error: ") + QString::fromUtf8(error.what()));
    }
    // Set after an error too, so a failing migration is not repeated on every read; plain values
    // still left are tried again by the next process.
    shared().migrationDone = true;
}

std::optional<QString> ApiConfig::panelCookie()
{
    migrateAuthData();
    return readSecure(secure_keys::kPanelCookie);
}

// Drops the cached token and the migration flag but leaves stored values alone, so the next read
// goes through migration and storage as in a new process.
void ApiConfig::resetSharedState() { shared() = SharedState{}; }

} // namespace solvane::security
