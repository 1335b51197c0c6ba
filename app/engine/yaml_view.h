#pragma once

#include "util/json.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace solvane::engine {

// A value of a subscription document seen two ways: typed as YAML types plain
// scalars (null, bool, int, real), and as written, where every non-null scalar is
// its text in the document. Type checks and copies use the typed side; readers
// that expect a text use the written side, so that an unquoted "short-id: 0123"
// reads as "0123" rather than 123. For values that come from JSON both sides are
// the same object. The written side may leave out what reads the same as the
// typed one: a null under a value that is not null stands for the typed value
// itself (see YamlWrittenSide). A view resolves that: written() of a scalar or a
// list is always as written, and a map's values are resolved as they are looked
// up. A view refers to trees it does not own.
class YamlView {
public:
    YamlView() = default;
    // A JSON value: both sides are the value itself.
    YamlView(const util::Json &json) // NOLINT(google-explicit-constructor): JSON maps are read the same way
        : m_typed(&json), m_written(&json), m_keyLengths(keyLengthsOf(json))
    {
    }
    YamlView(const util::Json &typed, const util::Json &written)
        : m_typed(&typed), m_written(written.is_null() ? &typed : &written), m_keyLengths(keyLengthsOf(typed))
    {
    }

    const util::Json &typed() const { return m_typed ? *m_typed : nullJson(); }
    const util::Json &written() const { return m_written ? *m_written : nullJson(); }

    bool isNull() const { return typed().is_null(); }
    bool isMap() const { return typed().is_object(); }
    bool isList() const { return typed().is_array(); }
    bool isTrue() const { return typed().is_boolean() && typed().get<bool>(); }
    bool isText() const { return typed().is_string(); }

    // Scalars as written; lists and maps as their compact JSON; none for null.
    std::optional<std::string> text() const;

    // The value under key of a map; a null view when absent or not a map.
    YamlView operator[](std::string_view key) const;
    // The first of the keys whose value is not null, else a null view.
    YamlView first(std::span<const std::string_view> keys) const;
    YamlView first(std::initializer_list<std::string_view> keys) const
    {
        return first(std::span<const std::string_view>(keys.begin(), keys.size()));
    }
    // The first of the keys whose value is a map, else a null view.
    YamlView firstMap(std::initializer_list<std::string_view> keys) const;

private:
    static const util::Json &nullJson();

    // One bit for each length of a map's keys, the last for all longer ones:
    // most keys looked up in an entry are ones it does not have, and most of
    // those are of a length none of its keys has, so the lookup ends at once.
    static constexpr std::size_t kLongestKeyBit = 63;
    static std::uint64_t keyLengthBit(std::size_t length)
    {
        return std::uint64_t(1) << std::min(length, kLongestKeyBit);
    }
    static std::uint64_t keyLengthsOf(const util::Json &map)
    {
        std::uint64_t lengths = 0;
        if (map.is_object()) {
            for (const auto &entry : map.get_ref<const util::Json::object_t &>())
                lengths |= keyLengthBit(entry.first.size());
        }
        return lengths;
    }

    const util::Json *m_typed = nullptr;
    const util::Json *m_written = nullptr;
    std::uint64_t m_keyLengths = 0; // of the typed side's keys
};

// Key equality for the small maps of a document, whose keys of one length
// mostly differ in their first character: checked first, that spares most
// full comparisons.
inline bool isSameYamlKey(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && (a.empty() || (a.front() == b.front() && a == b));
}

// An owned pair of trees; written may be null where it reads as typed does
// (see YamlView).
struct YamlValue {
    util::Json typed;
    util::Json written;

    YamlView view() const { return YamlView(typed, written); }
};

} // namespace solvane::engine
