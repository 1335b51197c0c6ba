/*
 * Reads loosely typed link and subscription parameters, where one setting may come under several
 * names and as text, number or boolean. The lookup helpers return pointers into the caller's tree,
 * valid only while that tree lives unchanged, and treat null as absent. The converters turn what
 * was found into text, integers, booleans or lists and answer none instead of throwing on
 * unsuitable input. The handshake race and socket option readers combine both, trying names and
 * nesting levels in a fixed order and giving results under one set of names.
 */
#include "engine/node_values.h"

#include "engine/link_codec.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace solvane::engine {
namespace {

// The order is the precedence: the first name with a non-null value is used.
constexpr std::string_view kHandshakeRaceKeys[] = {"handshakeRace", "handshake_race", "handshake-race", "hr"};

// The names of each socket option read from the parameters themselves (or from
// their sockopt block), in the order tried.
constexpr std::string_view kSockoptMarkKeys[] = {"mark"};
constexpr std::string_view kSockoptFastOpenKeys[] = {"tcpFastOpen", "tcp_fast_open"};
constexpr std::string_view kSockoptKeepAliveKeys[] = {"tcpKeepAliveInterval", "tcp_keep_alive_interval"};
constexpr std::string_view kSockoptNoDelayKeys[] = {"tcpNoDelay", "tcp_no_delay"};
constexpr std::string_view kSockoptCongestionKeys[] = {"tcpCongestion", "tcp_congestion"};
constexpr std::string_view kSockoptInterfaceKeys[] = {"interface"};
constexpr std::string_view kSockoptBindAddrKeys[] = {"bindAddr", "bind_addr"};
constexpr std::string_view kFragmentPacketsKeys[] = {"fragmentPackets", "fragment_packets", "fragment-packets"};
constexpr std::string_view kFragmentLengthKeys[] = {"fragmentLength", "fragment_length", "fragment-length"};
constexpr std::string_view kFragmentIntervalKeys[] = {"fragmentInterval", "fragment_interval", "fragment-interval"};
// Must list every name array that parseSockopt and fragmentOptions read from the top level;
// isTopLevelSocketOptionKey does not recognise a name left out here.
constexpr std::span<const std::string_view> kTopLevelSocketOptionKeys[] = {
    kSockoptMarkKeys,     kSockoptFastOpenKeys, kSockoptKeepAliveKeys, kSockoptNoDelayKeys,
    kSockoptCongestionKeys, kSockoptInterfaceKeys, kSockoptBindAddrKeys, kFragmentPacketsKeys,
    kFragmentLengthKeys,  kFragmentIntervalKeys,
};

std::string floatText(double value)
{
    // A JSON dump writes non-finite numbers as null, so they are spelled out before it is reached.
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    return util::Json(value).dump();
}

// The socket-option lookup order: the nested block under each name, then the
// parameters themselves under each name.
const util::Json *lookupSockopt(const util::Json *block, const util::Json &parameters,
                                std::span<const std::string_view> names)
{
    // The block wins under any of its names: tcp_fast_open in the block beats tcpFastOpen in the
    // parameters. The search ends at the first non-null value, so a mark of "abc" in the block
    // converts to none and the parameters' mark is not tried.
    for (const util::Json *map : {block, &parameters}) {
        if (!map)
            continue;
        for (std::string_view name : names) {
            if (const util::Json *value = presentValue(*map, name))
                return value;
        }
    }
    return nullptr;
}

// Only the empty text counts as missing; white space is neither trimmed nor rejected.
std::optional<std::string> nonEmptyText(const util::Json *value)
{
    if (!value)
        return std::nullopt;
    std::optional<std::string> text = asText(*value);
    if (!text || text->empty())
        return std::nullopt;
    return text;
}

} // namespace

// Null and absent look the same to callers, which lets a lookup move on to the next name when a
// link writes null.
const util::Json *presentValue(const util::Json &map, std::string_view key)
{
    if (!map.is_object())
        return nullptr;
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return nullptr;
    return &*it;
}

const util::Json *firstPresent(const util::Json &map, std::initializer_list<std::string_view> keys)
{
    return firstPresent(map, std::span<const std::string_view>(keys.begin(), keys.size()));
}

const util::Json *firstPresent(const util::Json &map, std::span<const std::string_view> keys)
{
    for (std::string_view key : keys) {
        if (const util::Json *value = presentValue(map, key))
            return value;
    }
    return nullptr;
}

// The first non-null value decides, whatever its type, and asText converts it.
std::optional<std::string> firstText(const util::Json &map, std::initializer_list<std::string_view> keys)
{
    const util::Json *value = firstPresent(map, keys);
    return value ? asText(*value) : std::nullopt;
}

// Unlike firstPresent, this passes over values that are not objects: with "sockopt" a text and
// "so" an object, the latter is returned.
const util::Json *firstMap(const util::Json &map, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        const util::Json *value = presentValue(map, key);
        if (value && value->is_object())
            return value;
    }
    return nullptr;
}

std::optional<std::string> asText(const util::Json &value)
{
    switch (value.type()) {
    case util::Json::value_t::null:
    case util::Json::value_t::discarded:
        return std::nullopt;
    case util::Json::value_t::string:
        return value.get<std::string>();
    case util::Json::value_t::boolean:
        return value.get<bool>() ? "true" : "false";
    case util::Json::value_t::number_integer:
        return std::to_string(value.get<std::int64_t>());
    case util::Json::value_t::number_unsigned:
        return std::to_string(value.get<std::uint64_t>());
    case util::Json::value_t::number_float:
        return floatText(value.get<double>());
    default:
        // Arrays and objects become compact JSON. The replace handler puts U+FFFD in place of
        // malformed UTF-8, where the default handler would throw.
        return value.dump(-1, ' ', false, util::Json::error_handler_t::replace);
    }
}

std::optional<util::Json> asStringMap(const util::Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    return value;
}

// No trimming, so " true" gives none. JSON values come here through asText, so the number 1 and
// the boolean true both read as true, while 1.0 becomes "1.0" and gives none.
std::optional<bool> parseFlexibleBool(const std::optional<std::string> &value)
{
    if (!value)
        return std::nullopt;
    const std::string lower = toLowerAscii(*value);
    if (lower == "1" || lower == "true" || lower == "yes" || lower == "on")
        return true;
    if (lower == "0" || lower == "false" || lower == "no" || lower == "off")
        return false;
    return std::nullopt;
}

std::optional<std::int64_t> parseFlexibleInt(const util::Json &value)
{
    if (value.is_number_integer()) {
        // get<int64_t> would wrap an unsigned value above the int64 maximum to a negative one.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        // Drops the fraction towards zero: 3.9 gives 3 and -3.9 gives -3. NaN passes both range
        // comparisons, hence the isfinite check; casting it or a value out of range would be
        // undefined. -2^63 fits and is accepted.
        const double number = std::trunc(value.get<double>());
        // Bounds strictly inside the range: 2^63 itself does not fit.
        if (!std::isfinite(number) || number >= 9.2233720368547758e18 || number < -9.2233720368547758e18)
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value.is_string())
        return parseInteger(value.get_ref<const std::string &>());
    return std::nullopt;
}

// Pieces are trimmed and empty ones dropped: "a,, b," gives "a" and "b".
StringList commaList(std::string_view text)
{
    StringList items;
    while (true) {
        const size_t comma = text.find(',');
        // Without a further comma the position is npos and substr takes the whole rest, so the
        // last piece is added before the loop ends.
        const std::string_view piece = trimText(text.substr(0, comma));
        if (!piece.empty())
            items.emplace_back(piece);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return items;
}

// Items are not quoted: "a,b" and "c" joined with a comma would split into three again.
std::string joinList(const StringList &items, std::string_view separator)
{
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += separator;
        out += items[i];
    }
    return out;
}

util::Json toJsonArray(const StringList &items)
{
    // Made as an array up front, so that an empty list gives [] and not null.
    util::Json array = util::Json::array();
    for (const std::string &item : items)
        array.push_back(item);
    return array;
}

std::optional<StringList> parseStringList(const util::Json &value)
{
    if (value.is_null())
        return std::nullopt;
    StringList items;
    if (value.is_array()) {
        // Array items are trimmed but not split at commas: ["a,b", " c "] gives "a,b" and "c",
        // whereas the plain text "a,b" gives two items. Null and blank items are left out.
        for (const util::Json &item : value) {
            const std::optional<std::string> text = asText(item);
            if (!text)
                continue;
            const std::string_view trimmed = trimText(*text);
            if (!trimmed.empty())
                items.emplace_back(trimmed);
        }
    } else if (const std::optional<std::string> text = asText(value)) {
        items = commaList(*text);
    }
    // Callers get either none or at least one item, never an empty list.
    if (items.empty())
        return std::nullopt;
    return items;
}

std::optional<std::string> joinStringList(const util::Json &value)
{
    if (value.is_null())
        return std::nullopt;
    std::string joined;
    if (value.is_array()) {
        std::optional<StringList> items = parseStringList(value);
        if (items)
            joined = joinList(*items, ",");
    } else if (const std::optional<std::string> text = asText(value)) {
        // A plain text is only trimmed, so "a, b" keeps its inner space, while the array ["a", "
        // b"] gives "a,b".
        joined = std::string(trimText(*text));
    }
    if (joined.empty())
        return std::nullopt;
    return joined;
}

std::optional<util::Json> tryDecodeJson(const std::optional<std::string> &text)
{
    if (!text || trimText(*text).empty())
        return std::nullopt;
    return parseJsonBounded(*text);
}

std::optional<StringList> parseTextList(const std::optional<std::string> &text)
{
    if (!text || trimText(*text).empty())
        return std::nullopt;
    // Only a JSON array is taken as JSON: ["h2","http/1.1"] gives two items, and so does
    // h2,http/1.1 through the comma split below. A text such as 443 is valid JSON but no array,
    // and is read as written. An empty array gives none without trying the split.
    if (std::optional<util::Json> json = tryDecodeJson(text); json && json->is_array())
        return parseStringList(*json);
    return parseStringList(util::Json(*text));
}

std::optional<std::int64_t> findHandshakeRace(const util::Json &parameters)
{
    if (!parameters.is_object())
        return std::nullopt;
    // Within one map the first non-null name decides, even if its value is no integer.
    const auto raceIn = [](const util::Json &map) -> std::optional<std::int64_t> {
        const util::Json *value = firstPresent(map, kHandshakeRaceKeys);
        return value ? parseFlexibleInt(*value) : std::nullopt;
    };
    if (std::optional<std::int64_t> race = raceIn(parameters))
        return race;
    // Reached also when the top-level value did not convert: handshakeRace "x" beside tls-opts
    // {"hr": 2} gives 2. Each block is searched one level deep, in this order.
    for (std::string_view key : {"realitySettings", "reality-opts", "realityOpts", "tlsSettings", "tls-settings",
                                 "tls-opts", "tlsOpts"}) {
        const util::Json *nested = presentValue(parameters, key);
        if (!nested || !nested->is_object())
            continue;
        if (std::optional<std::int64_t> race = raceIn(*nested))
            return race;
    }
    return std::nullopt;
}

const util::Json *findSockoptMap(const util::Json &parameters)
{
    if (const util::Json *block = firstMap(parameters, {"sockopt", "sockOpt", "so"}))
        return block;
    // Only the first stream object found is searched; if it has no block, the other stream names
    // are not tried. The parameters' own block has precedence over it.
    if (const util::Json *stream = firstMap(parameters, {"streamSettings", "ss", "_ostrel_streamSettings"}))
        return firstMap(*stream, {"sockopt", "sockOpt", "so"});
    return nullptr;
}

std::optional<util::Json> fragmentOptions(const util::Json &map)
{
    if (!map.is_object())
        return std::nullopt;
    const util::Json *fragment = firstMap(map, {"fragment", "fragmentOpt", "fragment_opt"});
    // Each option is looked up by itself, so {"fragment": {"packets": "1-3"}, "fragmentLength":
    // 100} gives packets "1-3" and length "100", both as text. An inner value that is present but
    // empty still hides the outer one, and the option is left out.
    const auto option = [&](std::string_view inner, std::span<const std::string_view> outer) {
        const util::Json *value = fragment ? presentValue(*fragment, inner) : nullptr;
        return nonEmptyText(value ? value : firstPresent(map, outer));
    };
    util::Json result = util::Json::object();
    if (auto packets = option("packets", kFragmentPacketsKeys))
        result["packets"] = *packets;
    if (auto length = option("length", kFragmentLengthKeys))
        result["length"] = *length;
    if (auto interval = option("interval", kFragmentIntervalKeys))
        result["interval"] = *interval;
    if (result.empty())
        return std::nullopt;
    return result;
}

// Returns the options under their camel-case names with values converted; a value that does not
// convert is left out without an error, and none is returned when nothing remains.
std::optional<util::Json> parseSockopt(const util::Json &parameters)
{
    if (!parameters.is_object())
        return std::nullopt;
    const util::Json *block = findSockoptMap(parameters);
    const auto lookup = [&](std::span<const std::string_view> names) {
        return lookupSockopt(block, parameters, names);
    };
    const auto flag = [](const util::Json *value) {
        return value ? parseFlexibleBool(asText(*value)) : std::nullopt;
    };
    const auto integer = [](const util::Json *value) {
        return value ? parseFlexibleInt(*value) : std::nullopt;
    };

    // Starts as null, which operator[] turns into an object at the first key and empty() reports
    // as empty.
    util::Json options; // an object once a key is set; most links set none
    if (auto mark = integer(lookup(kSockoptMarkKeys)))
        options["mark"] = *mark;
    if (auto fastOpen = flag(lookup(kSockoptFastOpenKeys)))
        options["tcpFastOpen"] = *fastOpen;
    if (auto keepAlive = integer(lookup(kSockoptKeepAliveKeys)))
        options["tcpKeepAliveInterval"] = *keepAlive;
    if (auto noDelay = flag(lookup(kSockoptNoDelayKeys)))
        options["tcpNoDelay"] = *noDelay;
    if (auto congestion = nonEmptyText(lookup(kSockoptCongestionKeys)))
        options["tcpCongestion"] = *congestion;
    if (auto interface = nonEmptyText(lookup(kSockoptInterfaceKeys)))
        options["interface"] = *interface;
    if (auto bindAddr = nonEmptyText(lookup(kSockoptBindAddrKeys)))
        options["bindAddr"] = *bindAddr;
    // The two places are not merged: once the block yields any fragment option, those in the
    // parameters are ignored.
    std::optional<util::Json> fragment = block ? fragmentOptions(*block) : std::nullopt;
    if (!fragment)
        fragment = fragmentOptions(parameters);
    if (fragment)
        options["fragment"] = std::move(*fragment);
    if (options.empty())
        return std::nullopt;
    return options;
}

// The span refers to a constant array and stays valid for the whole run.
std::span<const std::string_view> handshakeRaceKeys() { return kHandshakeRaceKeys; }

// An exact, case-sensitive match. Names of nested blocks such as "sockopt" or "fragment" are not
// in the table and give false.
bool isTopLevelSocketOptionKey(std::string_view key)
{
    return std::any_of(std::begin(kTopLevelSocketOptionKeys), std::end(kTopLevelSocketOptionKeys),
                       [key](std::span<const std::string_view> names) {
                           return std::find(names.begin(), names.end(), key) != names.end();
                       });
}

} // namespace solvane::engine
