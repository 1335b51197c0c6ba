#pragma once

#include "util/json.h"

#include <QString>

#include <optional>

namespace solvane::panel {

// Where a session key came from. Registrations give remote keys, the fallback
// when the key API cannot be reached gives local ones; derived keys are never
// made but are read back from storage.
enum class KeySource { Local, Remote, Derived };

// "local", "remote", "derived".
QString keySourceName(KeySource source);
// "KeySource." followed by the name.
QString keySourceText(KeySource source);
std::optional<KeySource> keySourceFromName(const QString &name);

// Metadata of a session key, stored as JSON under security_key_id.
struct KeyInfo {
    QString keyId;
    KeySource source = KeySource::Local;
    qint64 createdAt = 0;               // Unix seconds
    std::optional<qint64> expiresAt;    // Unix seconds; none: never expires

    // {"key_id", "source", "created_at", "expires_at" (null for no expiry)}
    util::Json toJson() const;
    // Throws std::invalid_argument when a field is missing or of the wrong type,
    // or the source name is unknown.
    static KeyInfo fromJson(const util::Json &json);

    // Expired when the expiry lies before nowSeconds; a key expiring at the
    // current second is still valid.
    bool isExpired(qint64 nowSeconds) const { return expiresAt && *expiresAt < nowSeconds; }

    bool operator==(const KeyInfo &) const = default;
};

} // namespace solvane::panel
