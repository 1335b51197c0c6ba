/*
 * Maps a gateway code and its answer to one thrown exception: the two device codes get their own
 * types, codes in the table get a prefixed message, and the rest keep the bare message.
 */
#include "panel/gateway_error.h"

#include "panel/encrypted_http_exception.h"

#include <array>

namespace solvane::panel {
namespace {

struct Prefix {
    int code;
    const char16_t *text;
};

// Codes 3001 and 3002 have no row, because their own exception types are thrown before the table
// is searched.
constexpr std::array kPrefixes{
    Prefix{gateway_code::kKeyInvalid, u"密钥无效: "},
    Prefix{gateway_code::kRsaKeyError, u"RSA key error: "},
    Prefix{gateway_code::kSignatureInvalid, u"签名验证失败: "},
    Prefix{gateway_code::kDecryptionFailed, u"解密失败: "},
    Prefix{gateway_code::kServerConnectionFailed, u"Server connection failed: "},
    Prefix{gateway_code::kAuthFailed, u"认证失败: "},
    Prefix{gateway_code::kRateLimited, u"请求过于频繁: "},
    Prefix{gateway_code::kDeviceNotFound, u"Device not found: "},
    Prefix{gateway_code::kInvalidParameters, u"Invalid parameters: "},
    Prefix{gateway_code::kServiceDisabled, u"Service disabled: "},
    Prefix{gateway_code::kKeyConfigurationError, u"Key configuration error: "},
};

} // namespace

void throwGatewayError(int code, const util::Json &answer)
{
    const QString message = util::jsonString(answer, "message").value_or(QStringLiteral("Unknown error"));
    if (code == gateway_code::kDeviceLimitExceeded)
        throw DeviceLimitExceededException(message);
    if (code == gateway_code::kDeviceKicked)
        throw DeviceKickedException(message);
    for (const Prefix &prefix : kPrefixes) {
        // Code 2003 with message "x" gives "请求过于频繁: x", and the exception keeps 2003 as its code.
        if (prefix.code == code)
            throw EncryptedHttpException(QString::fromUtf16(prefix.text) + message, code);
    }
    // Also upholds [[noreturn]] for a code without a row.
    throw EncryptedHttpException(message, code);
}

} // namespace solvane::panel
