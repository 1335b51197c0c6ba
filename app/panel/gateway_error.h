#pragma once

#include "util/json.h"

namespace solvane::panel {

// Outer codes of the query gateway.
namespace gateway_code {
inline constexpr int kKeyInvalid = 1001;
inline constexpr int kRsaKeyError = 1002;
inline constexpr int kSignatureInvalid = 1003;
inline constexpr int kDecryptionFailed = 1004;
inline constexpr int kServerConnectionFailed = 2001;
inline constexpr int kAuthFailed = 2002;
inline constexpr int kRateLimited = 2003;
inline constexpr int kDeviceLimitExceeded = 3001;
inline constexpr int kDeviceKicked = 3002;
inline constexpr int kDeviceNotFound = 3003;
inline constexpr int kInvalidParameters = 4001;
inline constexpr int kServiceDisabled = 4002;
inline constexpr int kKeyConfigurationError = 5001;
} // namespace gateway_code

// Raises the error of a gateway answer {"code", "message"} with a non-zero
// code: DeviceLimitExceededException (3001), DeviceKickedException (3002), else
// EncryptedHttpException with the code and the message behind its prefix.
[[noreturn]] void throwGatewayError(int code, const util::Json &answer);

} // namespace solvane::panel
