#pragma once

#include <QString>

#include <optional>

namespace solvane::security {

// The account's credentials for the panel: the session token every
// non-public action carries, and the panel cookie. All ApiConfig objects share
// one process-wide state (the cached token and the migration flag), so any
// part of the client may create its own.
//
// Failures of the storage (platform::PreferencesError) reach the caller, except
// inside migrateAuthData, which only logs them.
class ApiConfig {
public:
    // Plain preferences of older versions.
    static constexpr QLatin1String kLegacyApiToken{"api_token"};
    static constexpr QLatin1String kLegacyAuthData{"api_auth_data"};
    static constexpr QLatin1String kLegacyPanelCookie{"panel_cookie"};
    static constexpr QLatin1String kLegacySessionToken{"v2_session_token"};

    // The cached token when there is one (an empty text counts); otherwise the
    // stored one, cached when present.
    std::optional<QString> readSessionToken();
    // Caches the token as given; a non-empty token is stored, an empty or
    // absent one deletes the stored token and the legacy plain one.
    void saveSessionToken(const std::optional<QString> &token);
    // Forgets and deletes every token and the panel cookie, secure and legacy.
    void clearAuthTokens();
    // Moves the legacy plain credentials into the secure storage, once per process.
    void migrateAuthData();
    std::optional<QString> panelCookie();

    // Forgets the shared state, as a new process would start (tests).
    static void resetSharedState();
};

} // namespace solvane::security
