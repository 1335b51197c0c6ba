/*
 * Converts key metadata to and from the JSON kept in secure storage. Both directions use one name
 * table for the source, and reading stops with std::invalid_argument at the first field that does
 * not fit.
 */
#include "panel/session_key_info.h"

#include <array>
#include <stdexcept>
#include <utility>

namespace solvane::panel {
namespace {

// These names are part of the stored JSON. Changing one makes metadata saved under the old name
// unreadable, and loadStoredKey then treats its key as absent.
constexpr std::array<std::pair<KeySource, const char *>, 3> kSourceNames{{
    {KeySource::Local, "local"},
    {KeySource::Remote, "remote"},
    {KeySource::Derived, "derived"},
}};

[[noreturn]] void unreadable(const char *field)
{
    throw std::invalid_argument(std::string("Unreadable key info: ") + field);
}

} // namespace

QString keySourceName(KeySource source)
{
    for (const auto &[value, name] : kSourceNames) {
        if (value == source)
            return QString::fromLatin1(name);
    }
    return {};
}

QString keySourceText(KeySource source) { return QStringLiteral("KeySource.") + keySourceName(source); }

// The match is exact and heeds case: "remote" is known, "Remote" is not.
std::optional<KeySource> keySourceFromName(const QString &name)
{
    for (const auto &[value, known] : kSourceNames) {
        if (name == QLatin1String(known))
            return value;
    }
    return std::nullopt;
}

util::Json KeyInfo::toJson() const
{
    util::Json json = util::Json::object();
    json["key_id"] = util::toStd(keyId);
    json["source"] = util::toStd(keySourceName(source));
    json["created_at"] = createdAt;
    json["expires_at"] = expiresAt ? util::Json(*expiresAt) : util::Json(nullptr);
    return json;
}

KeyInfo KeyInfo::fromJson(const util::Json &json)
{
    if (!json.is_object())
        unreadable("not an object");
    KeyInfo info;
    const auto keyId = util::jsonString(json, "key_id");
    if (!keyId)
        unreadable("key_id");
    info.keyId = *keyId;
    const auto sourceName = util::jsonString(json, "source");
    const auto source = sourceName ? keySourceFromName(*sourceName) : std::nullopt;
    if (!source)
        unreadable("source");
    info.source = *source;
    const auto created = util::jsonInt(json, "created_at");
    if (!created)
        unreadable("created_at");
    info.createdAt = *created;
    const auto expires = json.find("expires_at");
    // Missing and null both mean no expiry. A value of the wrong type throws instead, so that it
    // does not turn into a key that never expires.
    if (expires != json.end() && !expires->is_null()) {
        const auto value = util::jsonInt(json, "expires_at");
        if (!value)
            unreadable("expires_at");
        info.expiresAt = *value;
    }
    return info;
}

} // namespace solvane::panel
