/*
 * Works out the type of an unquoted YAML scalar and turns raw bytes into text a YAML parser can
 * take. Typing runs through typePlainScalarUnlessText, which tries null, bool, integer, real and
 * then the infinity and NaN words, and answers none for a text; typePlainScalar adds a copy of the
 * text in that case. Apart from this, readableYamlText scans with firstUnreadable and builds a
 * mended copy only when something has to be replaced. Neither half keeps state between calls.
 */
#include "engine/yaml_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>

namespace solvane::engine {
namespace {

bool isDigits(std::string_view text, int base)
{
    // Refusing empty input keeps a bare "0x", "0o" or "-" from counting as a number once its
    // prefix is removed.
    if (text.empty())
        return false;
    for (char c : text) {
        const bool digit = base == 8   ? (c >= '0' && c <= '7')
                           : base == 16 ? ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
                                        : (c >= '0' && c <= '9');
        if (!digit)
            return false;
    }
    return true;
}

std::optional<util::Json> typeInteger(const std::string &text)
{
    // A base prefix and a sign exclude each other: "0x1F" is 31, but "-0x1F" takes the sign
    // branch, stays in base 10 and fails at the x.
    std::string_view digits(text);
    int base = 10;
    bool negative = false;
    if (digits.starts_with("0o")) {
        base = 8;
        digits.remove_prefix(2);
    } else if (digits.starts_with("0x")) {
        base = 16;
        digits.remove_prefix(2);
    } else if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // Checked before strtoull, which would itself accept leading spaces, a second sign or trailing
    // characters.
    if (!isDigits(digits, base))
        return std::nullopt;
    // strtoull sets errno on overflow but never clears it, so an old ERANGE would pass for one of
    // this call.
    errno = 0;
    char *end = nullptr;
    const std::string body(digits);
    // The base is given rather than detected, so "0123" is 123 and not an octal number.
    const unsigned long long magnitude = std::strtoull(body.c_str(), &end, base);
    // The negative range reaches one further than the positive: 9223372036854775808 becomes a
    // real, while the same digits after a minus are still an integer.
    const auto limit = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
    if (errno == ERANGE || magnitude > limit + (negative ? 1 : 0))
        return util::Json(std::strtod(text.c_str(), nullptr)); // too large for an integer: a real
    // A magnitude of limit + 1 has no positive int64 counterpart to negate, so the minimum is
    // named directly.
    if (negative)
        return util::Json(magnitude == limit + 1 ? std::numeric_limits<std::int64_t>::min()
                                                 : -static_cast<std::int64_t>(magnitude));
    return util::Json(static_cast<std::int64_t>(magnitude));
}

// [-+]? ( "." digits | digits ( "." digits? )? ) ( [eE] [-+]? digits )?
bool isReal(std::string_view text)
{
    size_t i = 0;
    const auto digitsFrom = [&](size_t from) {
        size_t end = from;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        return end;
    };
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    // A leading point needs a digit after it, so "." and "-." are refused, while "5." passes
    // through the other branch.
    if (i < text.size() && text[i] == '.') {
        const size_t end = digitsFrom(i + 1);
        if (end == i + 1)
            return false;
        i = end;
    } else {
        const size_t end = digitsFrom(i);
        if (end == i)
            return false;
        i = end;
        if (i < text.size() && text[i] == '.')
            i = digitsFrom(i + 1);
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            ++i;
        const size_t end = digitsFrom(i);
        if (end == i)
            return false;
        i = end;
    }
    // Anything left over makes it no number: in "1.2.3" the scan stops at the second point, so the
    // scalar stays a text.
    return i == text.size();
}

// The characters a YAML stream may hold: tab, line breaks and printable ones.
bool isYamlCharacter(char32_t c)
{
    return c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0x7E) || c == 0x85
           || (c >= 0xA0 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The length of the well-formed UTF-8 sequence at index and its code point; 0
// when the bytes there are not one.
std::size_t decodeAt(std::string_view text, std::size_t index, char32_t &code)
{
    // Needs index below the size. The cast matters because a signed char would make bytes from
    // 0x80 up negative.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(index);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    std::size_t length = 0;
    // The smallest code point that needs this many bytes; it serves to refuse overlong forms
    // below, such as C0 80, which decodes to 0.
    char32_t least = 0;
    if ((lead & 0xe0) == 0xc0)
        length = 2, least = 0x80, code = lead & 0x1f;
    else if ((lead & 0xf0) == 0xe0)
        length = 3, least = 0x800, code = lead & 0x0f;
    else if ((lead & 0xf8) == 0xf0)
        length = 4, least = 0x10000, code = lead & 0x07;
    else
        return 0;
    if (text.size() - index < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(index + i) & 0xc0) != 0x80)
            return 0;
        // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        code = (code << 6) | (byte(index + i) & 0x3f);
    }
    // On failure code may hold a partial value, so callers must look at the length first.
    if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return 0;
    return length;
}

// Whether the eight bytes of word are all printable ASCII (0x20 to 0x7e).
bool isPrintableAsciiWord(std::uint64_t word)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    // A byte under 0x20 borrows in the subtraction and gets its high bit set. The borrow can
    // wrongly mark the byte above it, but only when a lower byte is already bad, so the answer for
    // the whole word holds.
    const std::uint64_t belowSpace = (word - kOnes * 0x20) & ~word & kHighBits;
    // Turns each 0x7f byte into zero, which the next step finds by the same borrow: 0x00 - 1 sets
    // the high bit, while 'A' gives 0x3e - 1 = 0x3d and does not.
    const std::uint64_t zeroWhereDelete = word ^ (kOnes * 0x7f);
    const std::uint64_t isDelete = (zeroWhereDelete - kOnes) & ~zeroWhereDelete & kHighBits;
    return ((word & kHighBits) | belowSpace | isDelete) == 0;
}

// Where the first malformed sequence or forbidden character starts; the size
// when there is none.
std::size_t firstUnreadable(std::string_view text)
{
    std::size_t index = 0;
    while (index < text.size()) {
        // Most bodies are ASCII: eight bytes checked at a time.
        if (std::uint64_t word = 0; text.size() - index >= sizeof word) {
            // Copied because the text may not be aligned for a 64-bit read. Byte order is
            // irrelevant, as each byte faces the same test.
            std::memcpy(&word, text.data() + index, sizeof word);
            if (isPrintableAsciiWord(word)) {
                index += sizeof word;
                continue;
            }
        }
        // A word with a line break or a non-ASCII character in it ends up here; one character is
        // passed, then eight bytes are tried again.
        const auto byte = static_cast<unsigned char>(text[index]);
        if (byte >= 0x20 && byte < 0x7f) { // the common case, one check
            ++index;
            continue;
        }
        char32_t code = 0;
        const std::size_t length = decodeAt(text, index, code);
        if (length == 0 || !isYamlCharacter(code))
            return index;
        index += length;
    }
    return index;
}

// Whether a plain scalar starting with c can be anything but a text: the
// initials of null, bool and number words.
bool mayStartSchemaWord(char c)
{
    switch (c) {
    case '~': case 'n': case 'N': case 't': case 'T': case 'f': case 'F':
    case '-': case '+': case '.':
        return true;
    default:
        return c >= '0' && c <= '9';
    }
}

// Compared as views, length first: no length to count for each word.
bool isOneOf(std::string_view word, std::initializer_list<std::string_view> words)
{
    for (std::string_view candidate : words) {
        if (candidate.size() == word.size() && candidate == word)
            return true;
    }
    return false;
}

} // namespace

util::Json typePlainScalar(const std::string &text)
{
    std::optional<util::Json> value = typePlainScalarUnlessText(text);
    return value ? std::move(*value) : util::Json(text);
}

std::optional<util::Json> typePlainScalarUnlessText(const std::string &text)
{
    // Most scalars are words: one look at the first character rules out every
    // word of the schema.
    if (!text.empty() && !mayStartSchemaWord(text.front()))
        return std::nullopt;
    const std::string_view word(text);
    // The empty text skips the check above and is caught here, so front() below always has a
    // character.
    if (isPlainNullScalar(word))
        return nullptr;
    if (isOneOf(word, {"true", "True", "TRUE"}))
        return true;
    if (isOneOf(word, {"false", "False", "FALSE"}))
        return false;
    const char first = word.front();
    const bool numberLike = (first >= '0' && first <= '9') || first == '-' || first == '+' || first == '.';
    // Words such as "nope" or "tree" pass the first look by their initial and end here.
    if (!numberLike)
        return std::nullopt;
    // Integers go before reals because isReal accepts "12" too and would make it a double.
    if (std::optional<util::Json> integer = typeInteger(text))
        return *integer;
    if (isReal(word))
        return std::strtod(text.c_str(), nullptr);
    if (isOneOf(word, {".inf", ".Inf", ".INF", "+.inf", "+.Inf", "+.INF"}))
        return std::numeric_limits<double>::infinity();
    if (isOneOf(word, {"-.inf", "-.Inf", "-.INF"}))
        return -std::numeric_limits<double>::infinity();
    if (isOneOf(word, {".nan", ".NaN", ".NAN"}))
        return std::numeric_limits<double>::quiet_NaN();
    return std::nullopt;
}

bool isPlainNullScalar(std::string_view text)
{
    return isOneOf(text, {"", "~", "null", "Null", "NULL"});
}

std::string_view readableYamlText(std::string_view text, std::string &storage)
{
    std::size_t index = firstUnreadable(text);
    if (index == text.size())
        return text;

    // Everything before index has been checked already and is copied in one piece.
    std::string mended(text.substr(0, index));
    // A replaced single byte grows to three, so the extra 16 bytes hold eight of them without a
    // new allocation.
    mended.reserve(text.size() + 16);
    while (index < text.size()) {
        char32_t code = 0;
        const std::size_t length = decodeAt(text, index, code);
        if (length > 0 && isYamlCharacter(code))
            mended.append(text.substr(index, length));
        else
            mended.append("\xEF\xBF\xBD"); // U+FFFD
        // A malformed sequence advances by one byte, a forbidden but well-formed character by its
        // whole length. E2 82 41 thus gives two U+FFFD and then "A", since 82 alone is malformed
        // as well.
        index += std::max<std::size_t>(length, 1);
    }
    // Assigned only after the last read of text. The view answered holds as long as storage is
    // neither changed nor destroyed.
    storage = std::move(mended);
    return storage;
}

} // namespace solvane::engine
