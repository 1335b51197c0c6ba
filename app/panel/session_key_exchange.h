#pragma once

#include "panel/session_key_info.h"
#include "util/json.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

namespace solvane::panel {

// A key registration that did not give a key; its text says why.
class KeyRegistrationError : public std::runtime_error {
public:
    explicit KeyRegistrationError(const QString &text)
        : std::runtime_error(text.toStdString())
    {
    }
};

// The AES-256 session key of the encrypted queries: obtained from the key API
// by sending the client's RSA public key (the KeyManager's pair) and unwrapping
// the answer, kept in memory and in the secure storage, registered again when it
// expired or the service rejected it, and replaced by the stored key or a local
// one when the key API cannot be reached. One process-wide instance.
//
// The key API is the default API base URL and nothing else: an entry point
// that answered registrations would choose the key that protects every
// password sent afterwards.
class SessionKeyExchange {
public:
    static constexpr const char *kRegisterPath = "/api/v2/key/register";
    static constexpr int kSessionKeyBytes = 32;
    // Waits before the second, third and fourth attempt after a 429 answer.
    static constexpr std::array<std::chrono::milliseconds, 3> kRateLimitWaits{
        std::chrono::seconds(5), std::chrono::seconds(15), std::chrono::seconds(45)};
    static constexpr int kLocalKeyIdRandomBytes = 8;

    struct SessionKey {
        QByteArray key;
        QString keyId; // "" when the key has no metadata
    };

    static SessionKeyExchange &instance();
    // Forgets the process-wide instance, as a new process would start (tests).
    static void resetInstance();

    // The trimmed default API base URL; none when it is empty.
    std::optional<QString> keyApiBaseUrl() const;

    // The key for the next query: the current key while it is valid and
    // registered, else a new registration, else a valid stored registered key,
    // else a new local key. Registration failures never reach the caller.
    QCoro::Task<QByteArray> getSessionKey();
    // getSessionKey with the id of the key it answered.
    QCoro::Task<SessionKey> currentSessionKey();

    // One registration with its retries after 429. None without a key API
    // address or a stored device id. Throws KeyRegistrationError, and passes
    // transport and unwrap failures on.
    QCoro::Task<std::optional<QByteArray>> registerKey();
    // A registration forced by the query client; errors are swallowed (false).
    QCoro::Task<bool> refreshSessionKey();

    QByteArray generateLocalKey();
    // The stored key with its metadata; none when either is missing or unreadable.
    std::optional<QByteArray> loadStoredKey();
    void storeKeyHash(const QByteArray &key);

    // Sent as "qr_token" with the next registrations until cleared with "".
    void setPendingQrToken(const QString &token);
    const std::optional<QString> &pendingQrToken() const { return m_pendingQrToken; }

    // Drops the key and key information held in memory (an airport change), so
    // the next query registers or loads a key of the new airport.
    void forgetSessionKey();

    const std::optional<KeyInfo> &keyInfo() const { return m_keyInfo; }
    const std::optional<QString> &keyHash() const { return m_keyHash; }

    // Receives the "service_config" of a registration answer (the airport
    // service installs its handler); awaited before the key is unwrapped.
    using ServiceConfigHandler = std::function<QCoro::Task<>(util::Json config)>;
    static void setServiceConfigHandler(ServiceConfigHandler handler);

private:
    // The held key info is valid and, with a key API address, registered.
    bool mayReuse(const std::optional<QString> &keyApi) const;
    void adopt(const QByteArray &key, const KeyInfo &info);

    std::optional<QByteArray> m_currentKey;
    std::optional<KeyInfo> m_keyInfo;
    std::optional<QString> m_keyHash;
    std::optional<QString> m_pendingQrToken;
};

// Unix seconds of the application clock.
qint64 unixSecondsNow();

} // namespace solvane::panel
