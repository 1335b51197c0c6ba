#pragma once

#include "util/json.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

// Text codecs for share links and subscription bodies. They work on UTF-8 bytes,
// keep no state and are safe to call from worker threads.
namespace solvane::engine {

// A link or body part that cannot be decoded. The message is shown to nobody
// but ends up in a wrapped parse error.
class LinkDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Trims ASCII and Unicode white space, the byte-order mark included.
std::string_view trimText(std::string_view text);

bool isValidUtf8(std::string_view bytes);
// The text itself when it is UTF-8, else with every malformed sequence replaced
// by U+FFFD.
std::string toValidUtf8(std::string text);

// Base64 in the standard or the URL-safe alphabet; the length must be a multiple
// of four with at most two "=" at the end. None on any other input.
std::optional<std::string> decodeBase64(std::string_view text);

// "-" and "_" read as "+" and "/", missing padding added, the bytes must be UTF-8.
// Throws LinkDecodeError.
std::string decodeUrlSafeBase64(std::string_view text);

// %XX escapes only ("+" stays). None when an escape is malformed or the result is
// not UTF-8, so that callers keep the text as written.
std::optional<std::string> percentDecode(std::string_view text);

// A query component: "+" is a space, %XX escapes are decoded; a malformed escape
// stays literal, and a result that is not UTF-8 gives the component as written.
std::string decodeQueryComponent(std::string_view text);

// The fragment percent-decoded, the fallback for an empty fragment, the fragment
// as written when it does not decode.
std::string decodeComponentOr(std::string_view fragment, std::string_view fallback);

// A decimal integer with an optional sign (or "0x" hexadecimal), white space
// around it allowed; none when it is not one or does not fit.
std::optional<std::int64_t> parseInteger(std::string_view text);

// A quick reader for the JSON most links carry: one object whose values are
// texts without escapes, integers of up to 18 digits, true, false or null.
// Answers exactly what a full JSON parse would for such a text, and none for
// any other text (nested values, escapes, fractions, malformed input), which
// the caller then hands to the full parser.
std::optional<util::Json> readFlatJsonObject(std::string_view text);
// The same reader member by member: visit(key, value) for each in the order
// written (a repeated key is visited again). False when the text is not such an
// object, possibly after some members were visited.
using FlatJsonValue = std::variant<std::string_view, std::int64_t, std::uint64_t, bool, std::nullptr_t>;
bool visitFlatJsonObject(std::string_view text,
                         const std::function<void(std::string_view key, const FlatJsonValue &value)> &visit);

// JSON text whose arrays and objects nest at most kMaxJsonDepth deep; none when
// it is not valid JSON or nests deeper (deep documents would exhaust the stack
// of every later copy).
inline constexpr int kMaxJsonDepth = 64;
std::optional<util::Json> parseJsonBounded(std::string_view text);

std::string toLowerAscii(std::string_view text);

} // namespace solvane::engine
