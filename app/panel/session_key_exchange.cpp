/*
 * Supplies the session key for encrypted queries and keeps its metadata beside it. A query enters
 * through currentSessionKey, which tries the key in memory, then registerKey, then loadStoredKey,
 * then generateLocalKey. Registered and local keys both pass through adopt, which writes storage
 * and memory together; a stored key is put in memory by currentSessionKey once mayReuse accepts
 * its metadata. The instance and the service config handler live in separate function statics, so
 * dropping one leaves the other.
 */
#include "panel/session_key_exchange.h"

#include "net/resilient_http_client.h"
#include "panel/airport_service.h"
#include "panel/middleware_endpoints.h"
#include "platform/clock.h"
#include "security/crypto_encoding.h"
#include "security/crypto_service.h"
#include "security/key_manager.h"
#include "security/rsa_key_text.h"
#include "security/secure_keys.h"
#include "security/secure_storage.h"

#include <memory>

namespace solvane::panel {
namespace {

constexpr const char *kClientVersion = "1.1.6";
constexpr const char *kPlatform = "macos";
constexpr int kSessionKeyExchangeStatusOk = 200;
constexpr int kStatusRateLimited = 429;
const QString kLocalKeyIdPrefix = QStringLiteral("local_");

// A resettable slot rather than a static object, so that resetInstance can destroy the exchange.
// References obtained from instance() earlier end with it.
std::unique_ptr<SessionKeyExchange> &keyExchangeSlot()
{
    static std::unique_ptr<SessionKeyExchange> exchange;
    return exchange;
}

SessionKeyExchange::ServiceConfigHandler &serviceConfigHandler()
{
    static SessionKeyExchange::ServiceConfigHandler handler;
    return handler;
}

[[noreturn]] void invalidData() { throw KeyRegistrationError(QStringLiteral("Invalid data format")); }

// An absent or null expiry means the key never expires. Any other non-integer throws, so a
// malformed expiry is not mistaken for "never".
std::optional<qint64> expiryOf(const util::Json &data)
{
    const auto expires = data.find("expires_at");
    if (expires == data.end() || expires->is_null())
        return std::nullopt;
    if (!expires->is_number_integer())
        invalidData();
    return expires->get<qint64>();
}

// The result goes into an error text, so it must not fail on odd types: a missing message reads
// "null", and a non-text one is given as JSON.
QString messageOf(const util::Json &answer)
{
    const auto message = answer.find("message");
    if (message == answer.end() || message->is_null())
        return QStringLiteral("null");
    return message->is_string() ? util::fromStd(message->get<std::string>()) : util::dumpJson(*message);
}

util::Json registrationBody(const QString &deviceId, const QString &publicKey, qint64 timestamp,
                            const std::optional<QString> &qrToken)
{
    util::Json body = util::Json::object();
    body["device_id"] = util::toStd(deviceId);
    body["public_key"] = util::toStd(publicKey);
    body["client_version"] = kClientVersion;
    body["platform"] = kPlatform;
    body["timestamp"] = timestamp;
    // Without a pending token the key is left out altogether, not sent as null.
    if (qrToken)
        body["qr_token"] = util::toStd(*qrToken);
    return body;
}

} // namespace

qint64 unixSecondsNow() { return platform::Clock::instance().nowMs() / 1000; }

SessionKeyExchange &SessionKeyExchange::instance()
{
    if (!keyExchangeSlot())
        keyExchangeSlot() = std::make_unique<SessionKeyExchange>();
    return *keyExchangeSlot();
}

void SessionKeyExchange::resetInstance() { keyExchangeSlot().reset(); }

void SessionKeyExchange::setServiceConfigHandler(ServiceConfigHandler handler)
{
    serviceConfigHandler() = std::move(handler);
}

std::optional<QString> SessionKeyExchange::keyApiBaseUrl() const
{
    const QString url = MiddlewareEndpoints::instance().defaultApiBaseUrl().trimmed();
    if (url.isEmpty())
        return std::nullopt;
    return url;
}

// Judges m_keyInfo alone; the caller must make sure that a key belongs to it. With a key API
// address, an unexpired local or derived key is refused, which makes the next query try to
// register. Without one, any unexpired key will do.
bool SessionKeyExchange::mayReuse(const std::optional<QString> &keyApi) const
{
    return m_keyInfo && !m_keyInfo->isExpired(unixSecondsNow())
        && (!keyApi || m_keyInfo->source == KeySource::Remote);
}

QCoro::Task<QByteArray> SessionKeyExchange::getSessionKey()
{
    const SessionKey current = co_await currentSessionKey();
    co_return current.key;
}

QCoro::Task<SessionKeyExchange::SessionKey> SessionKeyExchange::currentSessionKey()
{
    const auto keyApi = keyApiBaseUrl();
    if (m_currentKey && mayReuse(keyApi))
        co_return SessionKey{*m_currentKey, m_keyInfo->keyId};

    if (keyApi) {
        try {
            if (const auto registered = co_await registerKey())
                co_return SessionKey{*registered, m_keyInfo ? m_keyInfo->keyId : QString()};
        } catch (const std::exception &) {
            // The stored or a local key serves this query; the next one tries again.
        }
    }

    // The load must come before mayReuse, because it fills the m_keyInfo that mayReuse reads. If
    // the loaded key is refused, its metadata stays in m_keyInfo only until generateLocalKey
    // replaces it below.
    if (const auto stored = loadStoredKey(); stored && mayReuse(keyApi)) {
        m_currentKey = *stored;
        co_return SessionKey{*stored, m_keyInfo->keyId};
    }
    // generateLocalKey sets m_keyInfo through adopt, so it can be dereferenced on the next line.
    const QByteArray local = generateLocalKey();
    co_return SessionKey{local, m_keyInfo->keyId};
}

QCoro::Task<std::optional<QByteArray>> SessionKeyExchange::registerKey()
{
    const auto keyApi = keyApiBaseUrl();
    if (!keyApi)
        co_return std::nullopt;
    const security::RsaKeyPair pair = co_await security::KeyManager::instance().loadOrCreateRsaKeyPair();
    const auto deviceId = security::readSecure(security::secure_keys::kDeviceId);
    if (!deviceId || deviceId->isEmpty())
        co_return std::nullopt;
    const QString publicKey = security::encodeSpkiBase64(pair.publicKey);
    const QString url = *keyApi + QLatin1String(kRegisterPath);

    // Runs at most four times. Answers of 429 to attempts 0, 1 and 2 wait 5, 15 and 45 seconds; a
    // fourth one finds attempt equal to 3, the size of the wait table, and throws.
    for (size_t attempt = 0;; ++attempt) {
        // Taken anew for each attempt, so a request sent after a wait does not carry an old time.
        // It also becomes the creation time of the key. The pending QR token is likewise read
        // again on each pass.
        const qint64 timestamp = unixSecondsNow();
        const net::HttpHeaders headers{{QStringLiteral("X-Device-ID"), *deviceId},
                                  {QStringLiteral("X-Airport-ID"), airportService().airportId()}};
        const net::HttpResult result
            = co_await net::httpPost(url, registrationBody(*deviceId, publicKey, timestamp, m_pendingQrToken), headers);

        if (result.status == kStatusRateLimited) {
            if (attempt == kRateLimitWaits.size())
                throw KeyRegistrationError(QStringLiteral("Key exchange rate limited after 3 retries"));
            co_await platform::Clock::instance().sleep(kRateLimitWaits[attempt]);
            continue;
        }
        if (result.status != kSessionKeyExchangeStatusOk)
            throw KeyRegistrationError(QStringLiteral("Key registration failed: %1").arg(result.status));

        const auto answer = util::parseJson(result.body);
        if (!answer || !answer->is_object())
            throw KeyRegistrationError(QStringLiteral("Invalid response format"));
        // A missing or unreadable code is an empty optional, which also differs from 0 and so
        // counts as an error.
        if (util::jsonInt(*answer, "code") != 0)
            throw KeyRegistrationError(QStringLiteral("Key registration error: ") + messageOf(*answer));
        // A copy with null as its default: a missing "data" fails the object test, and the
        // iterator into it below stays valid while the handler is awaited.
        const util::Json data = answer->value("data", util::Json());
        if (!data.is_object())
            invalidData();
        if (const auto config = data.find("service_config"); config != data.end() && config->is_object()) {
            // The local copy of the handler keeps it alive while it is suspended, even if another
            // one is installed meanwhile. It runs before the key fields are checked, so the config
            // is delivered even when the key then proves unusable; an exception from it ends the
            // registration.
            if (const ServiceConfigHandler handler = serviceConfigHandler())
                co_await handler(*config);
        }

        const auto wrapped = security::base64ToBytes(util::jsonString(data, "encrypted_key").value_or(QString()));
        const auto keyId = util::jsonString(data, "key_id");
        if (!wrapped || wrapped->isEmpty() || !keyId)
            invalidData();
        // A bad expiry throws here, before adopt, so the key already held is not replaced by a
        // half-read answer.
        const KeyInfo info{*keyId, KeySource::Remote, timestamp, expiryOf(data)};
        const QByteArray key = security::CryptoService::rsaOaepDecrypt(*wrapped, pair);
        // Anything but an AES-256 key would fail every query it encrypts.
        if (key.size() != kSessionKeyBytes)
            throw KeyRegistrationError(QStringLiteral("Invalid session key length: %1 bytes").arg(key.size()));
        adopt(key, info);
        co_return key;
    }
}

// Registers even when the held key is still valid. On false this method has put no other key in
// its place.
QCoro::Task<bool> SessionKeyExchange::refreshSessionKey()
{
    if (!keyApiBaseUrl())
        co_return false;
    try {
        const auto key = co_await registerKey();
        co_return key.has_value();
    } catch (const std::exception &) {
        co_return false;
    }
}

QByteArray SessionKeyExchange::generateLocalKey()
{
    const QByteArray key = security::CryptoService::randomKey32();
    const qint64 now = unixSecondsNow();
    // Gives, for example, "local_1714557600_" followed by 8 random bytes in hex, so two keys made
    // in the same second still get different ids.
    const QString keyId = kLocalKeyIdPrefix + QString::number(now) + QLatin1Char('_')
                        + security::byteToHex(security::CryptoService::randomBytes(kLocalKeyIdRandomBytes));
    adopt(key, KeyInfo{keyId, KeySource::Local, now, std::nullopt});
    return key;
}

std::optional<QByteArray> SessionKeyExchange::loadStoredKey()
{
    const auto key = security::SecureStorage::instance().readMasterKey();
    if (!key)
        return std::nullopt;
    // A key without readable metadata cannot be told valid or registered, so
    // it counts as no stored key at all.
    const auto infoJson = security::readSecureJson(security::secure_keys::kKeyId);
    if (!infoJson)
        return std::nullopt;
    // fromJson throws before the assignment, so unreadable metadata leaves m_keyInfo as it was.
    // m_currentKey is not set here; the caller does that once it accepts the key.
    try {
        m_keyInfo = KeyInfo::fromJson(*infoJson);
    } catch (const std::invalid_argument &) {
        return std::nullopt;
    }
    // A key stored without a hash gets one now, so this load may also write to the storage.
    const auto hash = security::readSecure(security::secure_keys::kAesKeyHash);
    if (hash && !hash->isEmpty())
        m_keyHash = *hash;
    else
        storeKeyHash(*key);
    return key;
}

void SessionKeyExchange::storeKeyHash(const QByteArray &key)
{
    m_keyHash = security::byteToHex(security::CryptoService::sha256Digest(key));
    security::writeSecure(security::secure_keys::kAesKeyHash, *m_keyHash);
}

void SessionKeyExchange::setPendingQrToken(const QString &token)
{
    const QString trimmed = token.trimmed();
    m_pendingQrToken = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// Key, metadata and hash must change together, since mayReuse judges m_currentKey by m_keyInfo.
// Storage is written first: if a write throws, the key and metadata in memory are still the
// previous pair.
void SessionKeyExchange::adopt(const QByteArray &key, const KeyInfo &info)
{
    security::SecureStorage::instance().writeMasterKey(key);
    security::writeSecureJson(security::secure_keys::kKeyId, info.toJson());
    storeKeyHash(key);
    m_keyInfo = info;
    m_currentKey = key;
}

// The secure storage and the pending QR token are not touched, so loadStoredKey can still bring
// the stored key back.
void SessionKeyExchange::forgetSessionKey()
{
    m_currentKey.reset();
    m_keyInfo.reset();
    m_keyHash.reset();
}

} // namespace solvane::panel
