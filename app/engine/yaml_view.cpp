#include "engine/yaml_view.h"

#include "engine/node_values.h"

namespace solvane::engine {

const util::Json &YamlView::nullJson()
{
    static const util::Json null;
    return null;
}

std::optional<std::string> YamlView::text() const
{
    const util::Json &value = typed();
    if (value.is_object() || value.is_array())
        return asText(value);
    return asText(written());
}

YamlView YamlView::operator[](std::string_view key) const
{
    const util::Json &map = typed();
    if (!map.is_object())
        return {};
    const auto it = map.find(key);
    if (it == map.end())
        return {};
    const util::Json &writtenMap = written();
    const auto writtenIt = writtenMap.is_object() ? writtenMap.find(key) : writtenMap.end();
    if (writtenIt == writtenMap.end())
        return YamlView(*it);
    return YamlView(*it, *writtenIt);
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
