#include "engine/yaml_view.h"

#include "engine/node_values.h"

#include <algorithm>

namespace solvane::engine {

namespace {

// What a null view reads; made before any view is (no view is made while the
// program's statics are), so read without a guard.
const util::Json kNullYamlValue;

} // namespace

const util::Json &YamlView::nullJson() { return kNullYamlValue; }

std::optional<std::string> YamlView::text() const
{
    const util::Json &value = typed();
    if (value.is_object() || value.is_array())
        return asText(value);
    return asText(written());
}

YamlView YamlView::operator[](std::string_view key) const
{
    if ((m_keyLengths & keyLengthBit(key.size())) == 0)
        return {}; // no key of its length, or not a map
    const util::Json &map = typed();
    const auto &entries = map.get_ref<const util::Json::object_t &>();
    const auto it = std::find_if(entries.begin(), entries.end(), [key](const auto &entry) { return isSameYamlKey(entry.first, key); });
    if (it == entries.end())
        return {};
    // The reader builds both sides key for key, so the written value sits at the
    // same place; a tree made otherwise is searched.
    const util::Json &writtenMap = written();
    if (&writtenMap == &map || !writtenMap.is_object())
        return YamlView(it->second); // no written side, or none of its own
    const auto &writtenEntries = writtenMap.get_ref<const util::Json::object_t &>();
    const auto index = it - entries.begin();
    if (index < std::ssize(writtenEntries)) {
        const auto &sameSlot = *(writtenEntries.begin() + index);
        if (isSameYamlKey(sameSlot.first, key))
            return YamlView(it->second, sameSlot.second);
    }
    const auto writtenIt = writtenMap.find(key);
    if (writtenIt == writtenMap.end())
        return YamlView(it->second);
    return YamlView(it->second, *writtenIt);
}

YamlView YamlView::first(std::span<const std::string_view> keys) const
{
    for (std::string_view key : keys) {
        YamlView value = (*this)[key];
        if (!value.isNull())
            return value;
    }
    return {};
}

YamlView YamlView::firstMap(std::initializer_list<std::string_view> keys) const
{
    for (std::string_view key : keys) {
        YamlView value = (*this)[key];
        if (value.isMap())
            return value;
    }
    return {};
}

} // namespace solvane::engine
