#pragma once

#include <QString>

#include <array>

namespace solvane::security::secure_keys {

// Logical keys of the secure storage. Each lives in the preferences under
// "secure_" followed by the logical key.

// Session key exchange.
inline constexpr QLatin1String kMasterKey{"security_master_key"};
inline constexpr QLatin1String kMasterKeySalt{"security_master_key_salt"};
inline constexpr QLatin1String kKeyTimestamp{"security_key_timestamp"};
inline constexpr QLatin1String kKeyId{"security_key_id"};
inline constexpr QLatin1String kKeyInfo{"security_key_info"};
inline constexpr QLatin1String kAesKeyHash{"security_aes_key_hash"};
inline constexpr QLatin1String kRsaPublicKey{"security_rsa_public_key"};
inline constexpr QLatin1String kRsaPrivateKey{"security_rsa_private_key"};

// Account credentials.
inline constexpr QLatin1String kApiToken{"auth_api_token"};
inline constexpr QLatin1String kApiAuthData{"auth_api_auth_data"};
inline constexpr QLatin1String kPanelCookie{"auth_panel_cookie"};
inline constexpr QLatin1String kSessionToken{"auth_v2_session_token"};

// The account's subscription URL: the pseudo URL carries the raw subscription,
// and with it every node credential, so it is kept encrypted too.
inline constexpr QLatin1String kSubscriptionUrl{"subscription_cached_url"};
// The free mode's subscriptions (a JSON list): their URLs and share-link
// texts carry node passwords and access tokens.
inline constexpr QLatin1String kUserSubscriptions{"user_subscriptions"};

// Plain (not encrypted) service state.
inline constexpr QLatin1String kDeviceId{"device_id"};
inline constexpr QLatin1String kUserId{"user_id"};
inline constexpr QLatin1String kDeviceRegisteredAt{"device_registered_at"};
inline constexpr QLatin1String kIosServiceId{"ios_service_id"};
inline constexpr QLatin1String kMiddlewareNodes{"middleware_nodes"};
inline constexpr QLatin1String kMiddlewareOssUrl{"middleware_oss_url"};
inline constexpr QLatin1String kAirportConfig{"airport_config"};
inline constexpr QLatin1String kAirportConfigTimestamp{"airport_config_timestamp"};
inline constexpr QLatin1String kRuntimeAirportId{"runtime_airport_id"};

// The keys whose values are stored encrypted.
inline constexpr std::array kSensitiveKeys{
    kMasterKey, kMasterKeySalt, kKeyTimestamp, kKeyId, kKeyInfo, kAesKeyHash,
    kRsaPublicKey, kRsaPrivateKey,
    kApiToken, kApiAuthData, kPanelCookie, kSessionToken,
    kSubscriptionUrl, kUserSubscriptions,
};

} // namespace solvane::security::secure_keys
