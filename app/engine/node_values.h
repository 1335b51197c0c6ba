#pragma once

#include "util/json.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Small pure value readers shared by the link and Clash parsers and the outbound
// builders. A JSON null counts as "nothing" throughout.
namespace solvane::engine {

using StringList = std::vector<std::string>;

// Nothing stays nothing; a text as it is; numbers and booleans as their text
// (443, 443.0, true); lists and maps as compact JSON.
std::optional<std::string> asText(const util::Json &value);
// The map itself, or none for anything that is not a map.
std::optional<util::Json> asStringMap(const util::Json &value);
// "1"/"true"/"yes"/"on" and "0"/"false"/"no"/"off", any letter case; else none.
std::optional<bool> parseFlexibleBool(const std::optional<std::string> &value);
// An integer as it is, another number truncated toward zero, a text holding an integer.
std::optional<std::int64_t> parseFlexibleInt(const util::Json &value);
// A list's trimmed non-empty item texts, or a text split at ","; none when empty.
std::optional<StringList> parseStringList(const util::Json &value);
// The same items joined with ","; a non-list value as its trimmed text; none when empty.
std::optional<std::string> joinStringList(const util::Json &value);
// A JSON list in a text, else the text as a comma list; none when nothing is left.
std::optional<StringList> parseTextList(const std::optional<std::string> &text);
// None for a missing or blank text and for text that is not JSON.
std::optional<util::Json> tryDecodeJson(const std::optional<std::string> &text);

// The handshake race of a parameter map, at its top level or in its Reality/TLS blocks.
std::optional<std::int64_t> findHandshakeRace(const util::Json &parameters);
// The nested socket-option block of a parameter map, or nullptr.
const util::Json *findSockoptMap(const util::Json &parameters);
// {"packets","length","interval"} of a map's fragment options, or none.
std::optional<util::Json> fragmentOptions(const util::Json &map);
// Socket options in the core's long names, or none when no option is given.
std::optional<util::Json> parseSockopt(const util::Json &parameters);
// The keys findHandshakeRace reads a race under, in the order tried.
std::span<const std::string_view> handshakeRaceKeys();
// Whether parseSockopt reads a text value under this key of the parameters
// themselves (rather than of a nested block): a map of texts without any such
// key gives no options.
bool isTopLevelSocketOptionKey(std::string_view key);

// The value under key when the map has it and it is not null, else nullptr.
const util::Json *presentValue(const util::Json &map, std::string_view key);
// The first of the keys with a present value, or nullptr.
const util::Json *firstPresent(const util::Json &map, std::initializer_list<std::string_view> keys);
const util::Json *firstPresent(const util::Json &map, std::span<const std::string_view> keys);
// asText of the first present value.
std::optional<std::string> firstText(const util::Json &map, std::initializer_list<std::string_view> keys);
// The first of the keys whose value is a map, or nullptr.
const util::Json *firstMap(const util::Json &map, std::initializer_list<std::string_view> keys);

StringList commaList(std::string_view text);
std::string joinList(const StringList &items, std::string_view separator);
util::Json toJsonArray(const StringList &items);

} // namespace solvane::engine
