/*
 * Builds a node's parameters as JSON text directly, without a tree in between, and parses that
 * text again only when a tree is asked for. Each setter of the writer calls openValue, appends the
 * value and calls closeValue, while a list of byte ranges remembers where every key and value lies
 * so that a repeated key can be replaced in place. The closing brace is missing until finish adds
 * it and copies the text out. Writers on one thread take turns with a spare buffer to save
 * allocations.
 */
#include "engine/node_params.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

namespace solvane::engine {
namespace {

// Filled at compile time; every entry starts as false. Bytes from 0x7f upwards stay unmarked, so
// UTF-8 sequences are copied unchanged.
struct EscapeTable {
    bool escaped[256];
    constexpr EscapeTable()
        : escaped()
    {
        for (int c = 0; c < 0x20; ++c)
            escaped[c] = true;
        escaped[int('"')] = escaped[int('\\')] = true;
    }
};
constexpr EscapeTable kEscapes;

// Takes an unsigned char because a plain char of 0x80 or more could be negative and index before
// the table.
bool needsEscape(unsigned char c) { return kEscapes.escaped[c]; }

// Size and a few bytes of a key, compared before its bytes.
std::uint32_t keyPrint(std::string_view key)
{
    if (key.empty())
        return 0;
    // For "sni" this is 3, 's', 'n' and 'i' from the lowest byte up: 0x696e7303. Different keys
    // can share a print, so indexOf still compares size and bytes.
    return std::uint32_t(key.size() & 0xff) | std::uint32_t(static_cast<unsigned char>(key.front())) << 8
        | std::uint32_t(static_cast<unsigned char>(key[key.size() / 2])) << 16
        | std::uint32_t(static_cast<unsigned char>(key.back())) << 24;
}

// A JSON string body as util::Json::dump writes it: quotes, backslashes and
// control characters escaped, every other byte as it stands.
void appendEscaped(std::string &out, std::string_view text)
{
    // The run before the first byte to escape goes out in one append; a text without such bytes
    // never enters the loop below.
    size_t plain = 0;
    while (plain < text.size() && !needsEscape(static_cast<unsigned char>(text[plain])))
        ++plain;
    out.append(text.data(), plain);
    for (size_t i = plain; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!needsEscape(c)) {
            out.push_back(char(c));
            continue;
        }
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default: {
            static const char kHexDigits[] = "0123456789abcdef";
            const char escape[] = {'\\', 'u', '0', '0', kHexDigits[c >> 4], kHexDigits[c & 0xf]};
            out.append(escape, sizeof escape);
        }
        }
    }
}

} // namespace

NodeParams::NodeParams(const util::Json &object)
{
    if (object.is_object() && !object.empty())
        m_text = QByteArray::fromStdString(object.dump());
}

util::Json NodeParams::toJson() const
{
    // An empty text is not valid JSON and parsing it would throw, so the empty object is made
    // directly.
    if (m_text.isEmpty())
        return util::Json::object();
    return util::Json::parse(m_text.cbegin(), m_text.cend());
}

util::Json NodeParams::at(std::string_view key) const
{
    // Parses the whole text on each call, so read several keys from one toJson() result instead.
    // The value is returned as a copy because the tree is gone when this returns.
    return toJson().at(std::string(key));
}

QByteArray NodeParams::text() const
{
    return m_text.isEmpty() ? QByteArrayLiteral("{}") : m_text;
}

void to_json(util::Json &json, const NodeParams &params)
{
    json = params.toJson();
}

namespace {

// Each thread keeps the text of its last writer: a list of links is read one
// node after another, and their texts come out at their own size anyway.
thread_local std::string t_spareText;
// True while a living writer of this thread holds the spare; a second writer made meanwhile grows
// a buffer of its own.
thread_local bool t_spareTaken = false;
// A larger buffer is freed with its writer, so one huge node does not leave every later moment of
// the thread holding that memory.
constexpr size_t kLargestSpareText = 64 * 1024;

} // namespace

NodeParamsWriter::NodeParamsWriter(qsizetype expectedSize)
{
    if (!t_spareTaken) {
        t_spareTaken = true;
        m_holdsSpare = true;
        m_text.swap(t_spareText);
        // clear() drops the last writer's text but keeps the capacity, which is the point of the
        // spare.
        m_text.clear();
    }
    if (expectedSize > 0)
        m_text.reserve(size_t(expectedSize));
}

NodeParamsWriter::~NodeParamsWriter()
{
    if (!m_holdsSpare)
        return;
    // The flag is thread-local, so a writer must be destroyed on the thread that made it.
    t_spareTaken = false;
    if (m_text.capacity() <= kLargestSpareText)
        t_spareText.swap(m_text);
}

NodeParamsWriter::NodeParamsWriter(const util::Json &object, qsizetype expectedSize)
    : NodeParamsWriter(expectedSize)
{
    if (!object.is_object())
        return;
    // If a value throws here, the destructor still runs, because the delegated constructor has
    // finished, and the spare is given back.
    for (auto it = object.begin(); it != object.end(); ++it)
        setJson(it.key(), it.value());
}

qsizetype NodeParamsWriter::indexOf(std::string_view writtenKey) const
{
    const std::uint32_t print = keyPrint(writtenKey);
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry &entry = m_entries[i];
        if (entry.keyPrint == print && size_t(entry.keySize) == writtenKey.size()
            && std::memcmp(m_text.data() + entry.keyBegin, writtenKey.data(), writtenKey.size()) == 0)
            return i;
    }
    return -1;
}

std::string_view NodeParamsWriter::writtenKey(std::string_view key, std::string &escaped)
{
    if (std::none_of(key.begin(), key.end(), [](char c) { return needsEscape(static_cast<unsigned char>(c)); }))
        return key;
    appendEscaped(escaped, key);
    return escaped;
}

// The view points into m_text: the next setter, finish() or the writer's end invalidates it.
std::optional<std::string_view> NodeParamsWriter::writtenValue(std::string_view key) const
{
    std::string escapedKey;
    const qsizetype index = indexOf(writtenKey(key, escapedKey));
    if (index < 0)
        return std::nullopt;
    const Entry &entry = m_entries[index];
    return std::string_view(m_text).substr(size_t(entry.valueBegin), size_t(entry.valueSize));
}

// Calls must pair with closeValue and cannot nest, since m_replacing and m_replacedTail describe
// one open value. Replacing "a" in {"a":1,"b":2 cuts the text to {"a": and keeps ,"b":2 as the
// tail, so the new value can be of any length.
qsizetype NodeParamsWriter::openValue(std::string_view key)
{
    std::string escapedKey;
    const std::string_view written = writtenKey(key, escapedKey);
    if (const qsizetype index = indexOf(written); index >= 0) {
        const Entry &entry = m_entries[index];
        m_replacing = index;
        m_replacedTail.assign(m_text, size_t(entry.valueBegin + entry.valueSize));
        m_text.resize(size_t(entry.valueBegin));
        return entry.valueBegin;
    }
    const char opening[] = {m_entries.isEmpty() ? '{' : ',', '"'};
    m_text.append(opening, sizeof opening);
    const auto keyBegin = qsizetype(m_text.size());
    m_text.append(written);
    m_text.append("\":", 2);
    // The value size is unknown yet; closeValue fills it in through the last entry.
    m_entries.append({keyBegin, qsizetype(written.size()), qsizetype(m_text.size()), 0, keyPrint(written)});
    m_replacing = -1;
    return qsizetype(m_text.size());
}

// Continuing that example with 10 for 1: size is 2 and shift is 1, so the key of "b" moves from
// offset 8 to 9 and its value from 11 to 12 before the tail is put back. Without the shift, later
// lookups would read the wrong bytes.
void NodeParamsWriter::closeValue(qsizetype begin)
{
    const qsizetype size = qsizetype(m_text.size()) - begin;
    if (m_replacing < 0) {
        m_entries.back().valueSize = size;
        return;
    }
    Entry &replaced = m_entries[m_replacing];
    const qsizetype shift = size - replaced.valueSize;
    replaced.valueSize = size;
    for (qsizetype i = m_replacing + 1; i < m_entries.size(); ++i) {
        m_entries[i].keyBegin += shift;
        m_entries[i].valueBegin += shift;
    }
    m_text.append(m_replacedTail);
    m_replacedTail.clear();
    m_replacing = -1;
}

NodeParamsWriter &NodeParamsWriter::setText(std::string_view key, std::string_view value)
{
    const qsizetype begin = openValue(key);
    m_text.append("\"", 1);
    appendEscaped(m_text, value);
    m_text.append("\"", 1);
    closeValue(begin);
    return *this;
}

NodeParamsWriter &NodeParamsWriter::setInteger(std::string_view key, std::int64_t value)
{
    const qsizetype begin = openValue(key);
    // 24 bytes hold any 64-bit integer, the longest having 20 characters with its sign, so
    // to_chars cannot run out of room.
    char digits[24];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), value);
    m_text.append(digits, size_t(result.ptr - digits));
    closeValue(begin);
    return *this;
}

NodeParamsWriter &NodeParamsWriter::setBool(std::string_view key, bool value)
{
    const qsizetype begin = openValue(key);
    m_text.append(value ? "true" : "false");
    closeValue(begin);
    return *this;
}

NodeParamsWriter &NodeParamsWriter::setNull(std::string_view key)
{
    const qsizetype begin = openValue(key);
    m_text.append("null");
    closeValue(begin);
    return *this;
}

NodeParamsWriter &NodeParamsWriter::setJson(std::string_view key, const util::Json &value)
{
    switch (value.type()) {
    case util::Json::value_t::string:
        return setText(key, value.get_ref<const std::string &>());
    case util::Json::value_t::number_integer:
        return setInteger(key, value.get<std::int64_t>());
    // Written as unsigned, since values above the int64 maximum would turn negative through
    // setInteger.
    case util::Json::value_t::number_unsigned: {
        const qsizetype begin = openValue(key);
        char digits[24];
        const auto result = std::to_chars(std::begin(digits), std::end(digits), value.get<std::uint64_t>());
        m_text.append(digits, size_t(result.ptr - digits));
        closeValue(begin);
        return *this;
    }
    case util::Json::value_t::boolean:
        return setBool(key, value.get<bool>());
    case util::Json::value_t::null:
        return setNull(key);
    // Fractions, arrays and objects are embedded as their compact dump.
    default: {
        const qsizetype begin = openValue(key);
        m_text.append(value.dump());
        closeValue(begin);
        return *this;
    }
    }
}

NodeParams NodeParamsWriter::finish()
{
    if (m_entries.isEmpty())
        return NodeParams();
    m_text.push_back('}');
    // Copies into a block of the text's own size, so the writer's spare capacity is not carried
    // along in every node.
    NodeParams params(QByteArray(m_text.data(), qsizetype(m_text.size())));
    m_text.clear();
    m_entries.clear();
    return params;
}

} // namespace solvane::engine
