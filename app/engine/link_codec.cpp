/*
 * Decodes the pieces that share links are made of: trimmed text, base64, percent-encoding,
 * integers and JSON. The functions keep no state between calls. Most report bad input as an empty
 * optional, while decodeUrlSafeBase64 throws and the query and fragment decoders fall back to the
 * raw text. JSON takes a path of its own: a nesting check, then a quick reader for flat objects,
 * then the full parser for whatever the quick one declines.
 */
#include "engine/link_codec.h"

#include <QString>

#include <cstring>
#include <limits>

namespace solvane::engine {
namespace {

bool isAsciiSpace(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0d); }

// Length of the white-space character that starts at text[0], 0 when none.
size_t leadingSpaceLength(std::string_view text)
{
    if (text.empty())
        return 0;
    // Reads as 0 past the end, so a sequence cut off by the end of the text matches none of the
    // patterns below.
    const auto b = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    if (isAsciiSpace(b(0)))
        return 1;
    // The UTF-8 forms of U+0085 and the no-break space; the tests below cover the longer Unicode
    // spaces in the same way.
    if (b(0) == 0xc2 && (b(1) == 0x85 || b(1) == 0xa0))
        return 2;
    if (b(0) == 0xe1 && b(1) == 0x9a && b(2) == 0x80)
        return 3;
    if (b(0) == 0xe2 && b(1) == 0x80 && ((b(2) >= 0x80 && b(2) <= 0x8a) || b(2) == 0xa8 || b(2) == 0xa9 || b(2) == 0xaf))
        return 3;
    if (b(0) == 0xe2 && b(1) == 0x81 && b(2) == 0x9f)
        return 3;
    if (b(0) == 0xe3 && b(1) == 0x80 && b(2) == 0x80)
        return 3;
    // The byte order mark counts as white space too, so trimming removes it from the start of a
    // body.
    if (b(0) == 0xef && b(1) == 0xbb && b(2) == 0xbf)
        return 3;
    return 0;
}

// Length of the white-space character that ends the text, 0 when none.
size_t trailingSpaceLength(std::string_view text)
{
    for (size_t len = 1; len <= 3 && len <= text.size(); ++len) {
        // The match must fill the whole tail. For "a" followed by C2 A0, the tail A0 alone matches
        // nothing and the tail C2 A0 gives 2.
        if (leadingSpaceLength(text.substr(text.size() - len)) == len)
            return len;
    }
    return 0;
}

// Both base64 alphabets in one table; -1 for every other byte.
struct Base64Table {
    // Explicitly signed: plain char may be unsigned, and -1 would then no longer test as negative.
    signed char values[256];
    constexpr Base64Table()
        : values()
    {
        for (signed char &value : values)
            value = -1;
        for (int i = 0; i < 26; ++i) {
            values['A' + i] = static_cast<signed char>(i);
            values['a' + i] = static_cast<signed char>(26 + i);
        }
        for (int i = 0; i < 10; ++i)
            values['0' + i] = static_cast<signed char>(52 + i);
        // Both alphabets share the values 62 and 63, so a text that mixes them decodes as well.
        values['+'] = values['-'] = 62;
        values['/'] = values['_'] = 63;
    }
};
constexpr Base64Table kBase64;

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// Returns a view into the given text and copies nothing, so the caller's text must outlive the
// result. Text of white space alone gives an empty view.
std::string_view trimText(std::string_view text)
{
    while (size_t len = leadingSpaceLength(text))
        text.remove_prefix(len);
    while (size_t len = trailingSpaceLength(text))
        text.remove_suffix(len);
    return text;
}

// Strict check: overlong forms, surrogates, values above 0x10ffff and sequences cut short all
// fail. Empty input is valid.
bool isValidUtf8(std::string_view bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        // ASCII runs, eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            // A set high bit in any of the eight bytes means a non-ASCII byte is among them, so
            // this stretch is walked one character at a time.
            if (word & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra = 0;
        // The smallest code point that needs this many bytes. C0 80 decodes to 0, below 0x80, and
        // is refused as overlong.
        unsigned min = 0;
        unsigned code = 0;
        if ((c & 0xe0) == 0xc0) {
            extra = 1, min = 0x80, code = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2, min = 0x800, code = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3, min = 0x10000, code = c & 0x07;
        } else {
            return false;
        }
        // Must precede the loop below, which reads p[1] to p[extra]. A lone C2 as the last byte
        // has end - p equal to 1 and extra equal to 1, so it fails here.
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3f);
        }
        // The surrogate range is encodable but not allowed: ED A0 80 gives 0xd800 and fails.
        if (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        p += extra + 1;
    }
    return true;
}

std::string toValidUtf8(std::string text)
{
    if (isValidUtf8(text))
        return text;
    // Qt puts the replacement character in place of the bytes it cannot decode, so this step loses
    // information but does not fail.
    return QString::fromUtf8(text.data(), qsizetype(text.size())).toStdString();
}

// Wants complete padding and no white space; decodeUrlSafeBase64 adds missing padding before it
// calls this.
std::optional<std::string> decodeBase64(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    size_t padding = 0;
    while (padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    // With a length divisible by four and at most two "=" signs, the body cannot leave a single
    // character over. An "=" further inside has no table value and fails during decoding.
    if (padding > 2)
        return std::nullopt;
    const std::string_view body = text.substr(0, text.size() - padding);
    // Two or three trailing characters give one or two bytes.
    std::string out(body.size() / 4 * 3 + (body.size() % 4 == 0 ? 0 : body.size() % 4 - 1), '\0');
    const auto value = [](char c) { return kBase64.values[static_cast<unsigned char>(c)]; };
    size_t in = 0;
    size_t written = 0;
    for (; in + 4 <= body.size(); in += 4) {
        const int a = value(body[in]), b = value(body[in + 1]), c = value(body[in + 2]), d = value(body[in + 3]);
        // Combining the four with "or" gives a negative number as soon as one of them is -1, so
        // one test covers all.
        if ((a | b | c | d) < 0)
            return std::nullopt;
        const std::uint32_t group = std::uint32_t(a) << 18 | std::uint32_t(b) << 12 | std::uint32_t(c) << 6 | std::uint32_t(d);
        out[written++] = static_cast<char>(group >> 16);
        out[written++] = static_cast<char>(group >> 8 & 0xff);
        out[written++] = static_cast<char>(group & 0xff);
    }
    std::uint32_t group = 0;
    int bits = 0;
    for (; in < body.size(); ++in) {
        const int v = value(body[in]);
        if (v < 0)
            return std::nullopt;
        // The tail collects six bits per character and emits a byte once eight are there. "TWE="
        // leaves "TWE": after "W" 12 bits give "M" and 4 remain, after "E" 10 bits give "a" and 2
        // remain. The left-over bits are dropped without a check.
        group = group << 6 | std::uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out[written++] = static_cast<char>(group >> bits & 0xff);
        }
    }
    return out;
}

std::string decodeUrlSafeBase64(std::string_view text)
{
    std::string padded(text);
    // Five characters are padded with three "=" signs, which decodeBase64 refuses, so an
    // impossible length ends in the exception below.
    while (padded.size() % 4 != 0)
        padded.push_back('=');
    std::optional<std::string> bytes = decodeBase64(padded);
    if (!bytes)
        throw LinkDecodeError("Invalid base64 data");
    if (!isValidUtf8(*bytes))
        throw LinkDecodeError("Invalid UTF-8 data");
    return std::move(*bytes);
}

// Strict form: one malformed escape or a result that is not UTF-8 fails the whole text. A "+"
// stays a "+", unlike in decodeQueryComponent.
std::optional<std::string> percentDecode(std::string_view text)
{
    // Text without escapes is returned as it came, without the UTF-8 check at the end.
    if (text.find('%') == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both hex digits must exist: in "a%2" the sign is at 1 and 1 + 2 equals the size, so it
        // fails.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    if (!isValidUtf8(out))
        return std::nullopt;
    return out;
}

// Lenient form for query values: "+" becomes a space and a malformed escape is copied as plain
// text, so "100%+a" gives "100% a". The output cannot outgrow the input, which is why the copy is
// overwritten in place and cut at the end.
std::string decodeQueryComponent(std::string_view text)
{
    std::string out(text);
    size_t written = 0;
    bool decodedBytes = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out[written++] = ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out[written++] = static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            decodedBytes = true;
            i += 2;
        } else {
            out[written++] = c;
        }
    }
    out.resize(written);
    // Falls back to the untouched input, not to the half-decoded text: "a+%ff" comes back with its
    // "+" still in place.
    if (decodedBytes && !isValidUtf8(out))
        return std::string(text);
    return out;
}

std::string decodeComponentOr(std::string_view fragment, std::string_view fallback)
{
    if (fragment.empty())
        return std::string(fallback);
    if (std::optional<std::string> decoded = percentDecode(fragment))
        return std::move(*decoded);
    return std::string(fragment);
}

// Accepts surrounding ASCII white space, one sign, and decimal or "0x" digits. Anything else, an
// empty text or a value outside 64 bits gives none.
std::optional<std::int64_t> parseInteger(std::string_view text)
{
    while (!text.empty() && isAsciiSpace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && isAsciiSpace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // "0x" alone is too short for this branch and then fails as decimal, because "x" is not a
    // digit.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return std::nullopt;
    // Accumulate negatively so that the smallest value fits as well.
    std::int64_t value = 0;
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    for (char c : text) {
        const int digit = base == 16 ? hexValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0)
            return std::nullopt;
        // Tests the next step before taking it, as signed overflow is undefined. At
        // -922337203685477580 the digit 8 still fits and gives the minimum, while for the digit 9
        // the limit is -922337203685477579 and the text is refused.
        if (value < (kMin + digit) / base)
            return std::nullopt;
        value = value * base - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so 9223372036854775808 without a minus sign is
        // refused.
        if (value == kMin)
            return std::nullopt;
        value = -value;
    }
    return value;
}

namespace {

// More digits may overflow; the full parser decides what those become.
constexpr std::size_t kFlatJsonMaxDigits = 18;
// What a link's object usually holds, so that it does not grow key by key.
constexpr std::size_t kFlatJsonUsualKeys = 16;

// Walks a text from left to right and reads the simple parts of JSON. The texts it returns are
// views into the input, which must outlive them. A failed read may leave the position moved, so
// the caller has to give up on the whole text.
class FlatJsonCursor {
public:
    explicit FlatJsonCursor(std::string_view text) : m_text(text) {}

    bool atEnd() const { return m_at == m_text.size(); }

    void skipSpace()
    {
        while (m_at < m_text.size()
               && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r'))
            ++m_at;
    }

    bool take(char c)
    {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    // A text without escapes or control characters, quotes left off.
    std::optional<std::string_view> text()
    {
        if (!take('"'))
            return std::nullopt;
        const std::size_t start = m_at;
        for (; m_at < m_text.size(); ++m_at) {
            const auto c = static_cast<unsigned char>(m_text[m_at]);
            // The length is computed from the position of the closing quote, and the increment
            // then steps past it. Two quotes in a row give an empty view.
            if (c == '"')
                return m_text.substr(start, m_at++ - start);
            // An escape would need a changed copy of the text, which a view cannot hold, so the
            // full parser takes over.
            if (c == '\\' || c < 0x20)
                return std::nullopt;
        }
        return std::nullopt;
    }

    // Nested objects and arrays match no case and give none, which is what keeps this reader to
    // flat objects.
    std::optional<FlatJsonValue> value()
    {
        if (m_at == m_text.size())
            return std::nullopt;
        const char first = m_text[m_at];
        if (first == '"') {
            if (std::optional<std::string_view> word = text())
                return FlatJsonValue(*word);
            return std::nullopt;
        }
        if (first == '-' || (first >= '0' && first <= '9'))
            return integer();
        for (const auto &[word, value] : {std::pair{std::string_view("true"), FlatJsonValue(true)},
                                          std::pair{std::string_view("false"), FlatJsonValue(false)},
                                          std::pair{std::string_view("null"), FlatJsonValue(nullptr)}}) {
            // What follows the word is not checked here. "truex" is caught by the visitor, which
            // then finds neither a comma nor a closing brace.
            if (m_text.substr(m_at).starts_with(word)) {
                m_at += word.size();
                return value;
            }
        }
        return std::nullopt;
    }

private:
    // As the full parser types them: unsigned when not negative.
    std::optional<FlatJsonValue> integer()
    {
        const bool negative = take('-');
        const std::size_t start = m_at;
        std::uint64_t magnitude = 0;
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9')
            magnitude = magnitude * 10 + std::uint64_t(m_text[m_at++] - '0');
        const std::size_t digits = m_at - start;
        // A long run of digits may wrap the unsigned sum, but it is refused here before the sum is
        // used. Up to 18 digits also fit a signed value, so the negation below cannot overflow. A
        // leading zero as in "01" is not valid JSON.
        if (digits == 0 || digits > kFlatJsonMaxDigits || (digits > 1 && m_text[start] == '0'))
            return std::nullopt;
        if (m_at < m_text.size() && (m_text[m_at] == '.' || m_text[m_at] == 'e' || m_text[m_at] == 'E'))
            return std::nullopt;
        if (negative)
            return FlatJsonValue(-static_cast<std::int64_t>(magnitude));
        return FlatJsonValue(magnitude);
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

} // namespace

// Calls visit for each pair as soon as it is read, so false can come after some pairs were already
// handed over. The caller must then discard what it gathered. The keys and texts passed are views
// into the input.
bool visitFlatJsonObject(std::string_view text,
                         const std::function<void(std::string_view key, const FlatJsonValue &value)> &visit)
{
    if (!isValidUtf8(text))
        return false;
    FlatJsonCursor cursor(text);
    cursor.skipSpace();
    if (!cursor.take('{'))
        return false;
    cursor.skipSpace();
    if (!cursor.take('}')) {
        // Each comma demands another pair, so "{"a":1,}" fails at the missing key.
        do {
            cursor.skipSpace();
            const std::optional<std::string_view> key = cursor.text();
            cursor.skipSpace();
            if (!key || !cursor.take(':'))
                return false;
            cursor.skipSpace();
            const std::optional<FlatJsonValue> value = cursor.value();
            if (!value)
                return false;
            visit(*key, *value);
            cursor.skipSpace();
        } while (cursor.take(','));
        if (!cursor.take('}'))
            return false;
    }
    cursor.skipSpace();
    // Anything but white space after the closing brace makes the result false.
    return cursor.atEnd();
}

std::optional<util::Json> readFlatJsonObject(std::string_view text)
{
    util::Json object = util::Json::object();
    // Room is made before the visits begin, because the pairs are added one at a time.
    object.get_ref<util::Json::object_t &>().reserve(kFlatJsonUsualKeys);
    const bool flat = visitFlatJsonObject(text, [&object](std::string_view key, const FlatJsonValue &value) {
        // A repeated key keeps its first place and takes the last value.
        object[std::string(key)] = std::visit(
            [](const auto &given) {
                if constexpr (std::is_same_v<std::decay_t<decltype(given)>, std::string_view>)
                    return util::Json(std::string(given));
                else
                    return util::Json(given);
            },
            value);
    });
    // The object may be partly filled at this point and is dropped.
    if (!flat)
        return std::nullopt;
    return object;
}

// Nesting is measured before either parser runs, so a deeply nested text is turned away after a
// plain scan. The scan does not judge the syntax; that is left to the parsers.
std::optional<util::Json> parseJsonBounded(std::string_view text)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Steps over the escaped character, so an escaped quote does not end the string and
            // brackets after it are still not counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Exactly kMaxJsonDepth levels pass; one more is refused.
            if (++depth > kMaxJsonDepth)
                return std::nullopt;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    // None from the flat reader means that the text is not a simple object, not that it is
    // invalid, so the full parser still gets its turn.
    if (std::optional<util::Json> flat = readFlatJsonObject(text))
        return flat;
    // With exceptions switched off, a syntax error yields a discarded value, which the next test
    // turns into none.
    util::Json json = util::Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded())
        return std::nullopt;
    return json;
}

// Changes A to Z and leaves other bytes alone, so UTF-8 text stays intact and the locale has no
// effect.
std::string toLowerAscii(std::string_view text)
{
    std::string out(text);
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

} // namespace solvane::engine
