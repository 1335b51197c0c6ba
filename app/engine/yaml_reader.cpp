#include "engine/yaml_reader.h"

#include "engine/yaml_text.h"

#include <yaml.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <unordered_map>
#include <vector>

namespace solvane::engine {
namespace {

// 0 is no anchor; every anchor the document defines gets the next number, so
// that an alias always means the latest definition of its name.
using AnchorId = std::size_t;

// A finished value with what it costs to copy it.
struct Built {
    YamlValue value;
    int height = 0;        // levels of maps and lists below it
    std::size_t nodes = 1; // values it holds, itself included
};

// Quoted and block scalars, and those tagged "!" or "!!str", are texts; plain
// ones are typed as the core schema says, and so are scalars with another tag.
bool isTextScalar(const yaml_event_t &scalar)
{
    const auto &data = scalar.data.scalar;
    const char *tag = reinterpret_cast<const char *>(data.tag);
    return tag ? (std::string_view(tag) == "!" || std::string_view(tag) == YAML_STR_TAG)
               : data.style != YAML_PLAIN_SCALAR_STYLE;
}

std::string_view scalarText(const yaml_event_t &scalar)
{
    return {reinterpret_cast<const char *>(scalar.data.scalar.value), scalar.data.scalar.length};
}

// Whether asText gives a typed scalar back exactly as it was written.
bool readsAsWritten(const util::Json &typed, std::string_view text)
{
    if (typed.is_boolean())
        return text == (typed.get<bool>() ? "true" : "false");
    if (!typed.is_number_integer())
        return false;
    char digits[24];
    const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), typed.get<std::int64_t>());
    return error == std::errc() && std::string_view(digits, std::size_t(end - digits)) == text;
}

// Only a scalar typed as something other than a text or null gets a written
// side of its own (see YamlValue), and with WhereItsTextDiffers only one that
// asText would not give back as written.
Built leafValue(const yaml_event_t &scalar, YamlWrittenSide writtenSide)
{
    std::string text(scalarText(scalar));
    Built leaf;
    if (isTextScalar(scalar)) {
        leaf.value.typed = std::move(text);
    } else if (std::optional<util::Json> typed = typePlainScalarUnlessText(text)) {
        leaf.value.typed = std::move(*typed);
        if (!leaf.value.typed.is_null()
            && !(writtenSide == YamlWrittenSide::WhereItsTextDiffers && readsAsWritten(leaf.value.typed, text)))
            leaf.value.written = std::move(text);
    } else {
        leaf.value.typed = std::move(text);
    }
    return leaf;
}

// A typed value as written, where WhereItsTextDiffers left its text out: an
// integer or a boolean as the text it was read from, maps and lists throughout.
// Any other value with no written side reads as typed.
util::Json typedAsWritten(const util::Json &typed)
{
    switch (typed.type()) {
    case util::Json::value_t::boolean:
        return typed.get<bool>() ? "true" : "false";
    case util::Json::value_t::number_integer:
        return std::to_string(typed.get<std::int64_t>());
    case util::Json::value_t::object: {
        util::Json map = util::Json::object();
        auto &entries = map.get_ref<util::Json::object_t &>();
        entries.reserve(typed.size());
        for (const auto &entry : typed.get_ref<const util::Json::object_t &>())
            entries.emplace_back(entry.first, typedAsWritten(entry.second));
        return map;
    }
    case util::Json::value_t::array: {
        util::Json list = util::Json::array();
        for (const util::Json &item : typed)
            list.push_back(typedAsWritten(item));
        return list;
    }
    default:
        return typed;
    }
}

// The written tree in full, with every value the typed side stands for filled
// in: a list's items are read straight from its written side.
util::Json fullWritten(const util::Json &typed, const util::Json &written)
{
    if (written.is_null())
        return typedAsWritten(typed);
    if (!written.is_object())
        return written; // a scalar, or a list, which is always kept in full
    util::Json full = util::Json::object();
    auto &fullEntries = full.get_ref<util::Json::object_t &>();
    const auto &typedEntries = typed.get_ref<const util::Json::object_t &>();
    const auto &writtenEntries = written.get_ref<const util::Json::object_t &>();
    fullEntries.reserve(typedEntries.size());
    for (std::size_t i = 0; i < typedEntries.size(); ++i) {
        const auto &entry = *(typedEntries.begin() + std::ptrdiff_t(i));
        fullEntries.emplace_back(entry.first, fullWritten(entry.second, (writtenEntries.begin() + std::ptrdiff_t(i))->second));
    }
    return full;
}

// Most proxy entries have fewer keys.
constexpr std::size_t kEntryKeys = 16;
// The maps and lists inside an entry mostly hold one or two values.
constexpr std::size_t kInnerValues = 2;

// Ends the parse once the answer is known; not an error.
struct StopReading {};

// Builds the items of the root map's sequence under one key from the parser's
// events. Everything else is only walked, except anchored values, which are kept
// for the aliases that may follow.
class SequenceItemsHandler {
public:
    using Visit = std::function<void(std::optional<YamlValue>)>;

    SequenceItemsHandler(std::string_view key, const YamlLimits &limits, YamlWrittenSide writtenSide,
                         std::size_t bodyBytes, const Visit &visit)
        : m_key(key)
        , m_limits(limits)
        , m_writtenSide(writtenSide)
        , m_budget(limits.baseNodeBudget + 2 * bodyBytes)
        , m_visit(visit)
    {
    }

    bool found() const { return m_found; }

    // Hands one event of the document's content to the handler.
    void handle(const yaml_event_t &event)
    {
        switch (event.type) {
        case YAML_SCALAR_EVENT:
            if (!event.data.scalar.anchor && awaitingKey())
                key(event);
            else
                leaf(leafValue(event, m_writtenSide), defineAnchor(event.data.scalar.anchor));
            break;
        case YAML_ALIAS_EVENT:
            onAlias(lookUpAnchor(event.data.alias.anchor));
            break;
        case YAML_SEQUENCE_START_EVENT:
            open(false, defineAnchor(event.data.sequence_start.anchor));
            break;
        case YAML_MAPPING_START_EVENT:
            open(true, defineAnchor(event.data.mapping_start.anchor));
            break;
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT:
            close();
            break;
        default:
            break;
        }
    }

private:
    enum class Role { Root, Items, Value };

    struct Frame {
        Role role = Role::Value;
        bool isMap = false;
        bool building = false;  // its values are materialised
        bool buildRoot = false; // it started the build (an item or an anchored value)
        AnchorId anchor = 0;
        int depth = 0;          // within the build
        Built built;
        bool awaitingKey = true;
        std::string key;
    };

    AnchorId defineAnchor(const yaml_char_t *name)
    {
        if (!name)
            return 0;
        const AnchorId id = ++m_lastAnchor;
        m_anchorIds[reinterpret_cast<const char *>(name)] = id;
        return id;
    }

    AnchorId lookUpAnchor(const yaml_char_t *name) const
    {
        const auto it = m_anchorIds.find(reinterpret_cast<const char *>(name));
        if (it == m_anchorIds.end())
            throw YamlReadError("alias of an anchor that was never defined");
        return it->second;
    }

    bool building() const { return !m_frames.empty() && m_frames.back().building; }
    bool isItemSlot() const { return !m_frames.empty() && m_frames.back().role == Role::Items; }

    // Charges built values to the budget. An item past it ends the reading; an
    // anchored value outside the items is dropped instead (aliases of it then
    // fail their items), so that one bomb does not cost the honest items.
    void spend(std::size_t nodes)
    {
        if (nodes <= m_budget) {
            m_budget -= nodes;
            return;
        }
        if (m_activeBuilds > 0 && !m_itemBuild) {
            m_buildFailed = true;
            return;
        }
        throw YamlReadError("document expands beyond the node budget");
    }

    void onAlias(AnchorId anchor)
    {
        if (m_frames.empty())
            stop(false);
        const auto it = m_anchors.find(anchor);
        if (it == m_anchors.end()) {
            // Its value was not kept: too deep, too large or not buildable.
            if (building())
                m_buildFailed = true;
            if (isItemSlot())
                m_visit(std::nullopt);
            else
                deliver(Built{}, 0);
            return;
        }
        if (building() || isItemSlot())
            spend(it->second.nodes);
        deliver(it->second, 0);
    }

    bool awaitingKey() const { return !m_frames.empty() && m_frames.back().isMap && m_frames.back().awaitingKey; }

    // A scalar key, read straight into the map's key as keyText would have it,
    // without building a value that is dropped at once.
    void key(const yaml_event_t &scalar)
    {
        Frame &map = m_frames.back();
        if (map.building)
            spend(1);
        // Any other plain key reads as written, whatever its type.
        const std::string_view text = scalarText(scalar);
        map.key.assign(!isTextScalar(scalar) && isPlainNullScalar(text) ? "null" : text);
        map.awaitingKey = false;
    }

    void leaf(Built value, AnchorId anchor)
    {
        if (m_frames.empty())
            stop(false); // the root is not a map
        if (building() || isItemSlot())
            spend(1);
        deliver(std::move(value), anchor);
    }

    void open(bool isMap, AnchorId anchor)
    {
        Frame frame;
        frame.isMap = isMap;
        frame.anchor = anchor;
        if (m_frames.empty()) {
            if (!isMap)
                stop(false);
            frame.role = Role::Root;
            m_frames.push_back(std::move(frame));
            return;
        }
        Frame &parent = m_frames.back();
        if (parent.role == Role::Root && !parent.awaitingKey && isTargetKey(parent)) {
            if (isMap)
                stop(false);
            m_found = true;
            frame.role = Role::Items;
            m_frames.push_back(std::move(frame));
            return;
        }
        if (parent.role == Role::Items || (!parent.building && anchor != 0 && m_activeBuilds == 0)) {
            frame.building = true;
            frame.buildRoot = true;
            m_buildFailed = false;
            m_itemBuild = parent.role == Role::Items;
            ++m_activeBuilds;
        } else if (parent.building && !m_buildFailed) {
            frame.depth = parent.depth + 1;
            frame.building = true;
            if (parent.isMap && parent.awaitingKey)
                m_buildFailed = true; // a map or list used as a key
            else if (frame.depth > m_limits.maxDepth)
                m_buildFailed = true;
            frame.building = !m_buildFailed;
        }
        if (frame.building) {
            spend(1);
            frame.building = !m_buildFailed;
        }
        if (frame.building) {
            // The written side stays null until a value needs one (addToMap, addToList).
            frame.built.value.typed = isMap ? util::Json::object() : util::Json::array();
        }
        m_frames.push_back(std::move(frame));
    }

    void close()
    {
        Frame frame = std::move(m_frames.back());
        m_frames.pop_back();
        if (frame.role == Role::Items)
            stop(true);
        if (frame.role == Role::Root)
            stop(false);
        const bool complete = frame.building && !m_buildFailed;
        if (frame.buildRoot) {
            --m_activeBuilds;
            if (complete && frame.anchor != 0)
                m_anchors[frame.anchor] = frame.built;
            if (m_frames.back().role == Role::Items)
                visitItem(complete ? std::optional<YamlValue>(std::move(frame.built.value)) : std::nullopt);
            else
                deliver(Built{}, 0); // only kept for aliases; the walk goes on
            m_buildFailed = false;
            return;
        }
        deliver(complete ? std::move(frame.built) : Built{}, complete ? frame.anchor : 0);
    }

    // Hands a finished value to the frame it belongs to.
    void deliver(Built value, AnchorId anchor)
    {
        if (anchor != 0 && (building() || isItemSlot() || m_activeBuilds == 0) && !m_buildFailed)
            m_anchors[anchor] = value;
        Frame &parent = m_frames.back();
        if (parent.role == Role::Root && !parent.awaitingKey && isTargetKey(parent))
            stop(false); // the key holds something other than a sequence
        if (parent.role == Role::Items) {
            visitItem(std::move(value.value));
            return;
        }
        if (parent.isMap && parent.awaitingKey) {
            parent.key = keyText(std::move(value));
            parent.awaitingKey = false;
            return;
        }
        if (parent.isMap)
            parent.awaitingKey = true;
        if (!parent.building || m_buildFailed)
            return;
        if (parent.depth + 1 + value.height > m_limits.maxDepth) {
            m_buildFailed = true;
            return;
        }
        if (parent.isMap)
            addToMap(parent.built.value, std::move(parent.key), std::move(value.value),
                     parent.buildRoot ? kEntryKeys : kInnerValues);
        else
            addToList(parent.built.value, std::move(value.value));
        parent.built.height = std::max(parent.built.height, value.height + 1);
        parent.built.nodes += value.nodes;
    }

    // A map's written side is made at its first value that reads otherwise
    // than typed, with a null (the same) in the place of each key so far, so
    // that both sides keep their keys in the same places. room: how many keys
    // the map makes room for at its first (a proxy entry's take 16, so that
    // they do not grow and copy their keys key by key).
    static void addToMap(YamlValue &map, std::string key, YamlValue value, std::size_t room)
    {
        if (map.written.is_null() && !value.written.is_null()) {
            const auto &typedEntries = map.typed.get_ref<const util::Json::object_t &>();
            map.written = util::Json::object();
            auto &writtenEntries = map.written.get_ref<util::Json::object_t &>();
            writtenEntries.reserve(std::max(typedEntries.size() + 1, room));
            for (const auto &entry : typedEntries)
                writtenEntries.emplace_back(entry.first, nullptr);
        }
        if (!map.written.is_null())
            setEntry(map.written, key, std::move(value.written), room);
        setEntry(map.typed, std::move(key), std::move(value.typed), room);
    }

    // A key given twice keeps its first place and takes its last value.
    static void setEntry(util::Json &map, std::string key, util::Json value, std::size_t room)
    {
        auto &entries = map.get_ref<util::Json::object_t &>();
        const auto it = std::find_if(entries.begin(), entries.end(),
                                     [&key](const auto &entry) { return isSameYamlKey(entry.first, key); });
        if (it != entries.end()) {
            it->second = std::move(value);
            return;
        }
        makeRoomAtFirstValue(entries, room);
        entries.emplace_back(std::move(key), std::move(value));
    }

    // Room for a few values at the first, so that the next ones do not move it
    // again; an empty map or list takes none, so that a body of them costs no
    // more than the values it holds.
    template<typename Values>
    static void makeRoomAtFirstValue(Values &values, std::size_t room = kInnerValues)
    {
        if (values.capacity() == 0)
            values.reserve(room);
    }

    // A list's written side, once it needs one, holds every item in full.
    // Readers take a list's items from that side as they stand, so with
    // WhereItsTextDiffers a map or list item, whose own side may leave texts
    // out, needs one too.
    void addToList(YamlValue &list, YamlValue item) const
    {
        const bool itemNeedsWritten =
            !item.written.is_null()
            || (m_writtenSide == YamlWrittenSide::WhereItsTextDiffers && (item.typed.is_object() || item.typed.is_array()));
        if (list.written.is_null() && itemNeedsWritten)
            list.written = fullWritten(list.typed, util::Json());
        if (!list.written.is_null())
            list.written.push_back(fullWritten(item.typed, item.written));
        auto &items = list.typed.get_ref<util::Json::array_t &>();
        makeRoomAtFirstValue(items);
        items.push_back(std::move(item.typed));
    }

    // Items are built with the written side only where it differs; a caller
    // that asked for it in full gets it filled in here.
    void visitItem(std::optional<YamlValue> item)
    {
        if (item && m_writtenSide == YamlWrittenSide::Full)
            item->written = fullWritten(item->typed, item->written);
        m_visit(std::move(item));
    }

    std::string keyText(Built key)
    {
        util::Json &written = key.value.written.is_null() ? key.value.typed : key.value.written;
        if (written.is_string())
            return std::move(written.get_ref<std::string &>());
        if (key.value.typed.is_null())
            return "null";
        if (building())
            m_buildFailed = true; // an alias of a map or list used as a key
        return {};
    }

    bool isTargetKey(const Frame &root) const { return !m_found && root.key == m_key; }

    [[noreturn]] void stop(bool found)
    {
        m_found = found;
        throw StopReading{};
    }

    const std::string m_key;
    const YamlLimits &m_limits;
    const YamlWrittenSide m_writtenSide;
    std::size_t m_budget;
    const Visit &m_visit;
    std::vector<Frame> m_frames;
    std::unordered_map<std::string, AnchorId> m_anchorIds;
    AnchorId m_lastAnchor = 0;
    std::unordered_map<AnchorId, Built> m_anchors;
    int m_activeBuilds = 0;
    bool m_itemBuild = false; // the active build is an item of the sequence
    bool m_buildFailed = false;
    bool m_found = false;
};

// libyaml's event parser over a text, one event at a time.
class EventParser {
public:
    explicit EventParser(std::string_view text)
    {
        yaml_parser_initialize(&m_parser);
        yaml_parser_set_input_string(&m_parser, reinterpret_cast<const unsigned char *>(text.data()), text.size());
        yaml_parser_set_encoding(&m_parser, YAML_UTF8_ENCODING); // never guessed from the first bytes
    }
    ~EventParser()
    {
        if (m_holdsEvent)
            yaml_event_delete(&m_event);
        yaml_parser_delete(&m_parser);
    }
    EventParser(const EventParser &) = delete;
    EventParser &operator=(const EventParser &) = delete;

    // The next event, valid until the next call; throws YamlReadError when the
    // text stops being YAML.
    const yaml_event_t &next()
    {
        if (m_holdsEvent)
            yaml_event_delete(&m_event);
        m_holdsEvent = yaml_parser_parse(&m_parser, &m_event) != 0;
        if (!m_holdsEvent)
            throw YamlReadError(m_parser.problem ? m_parser.problem : "the document does not load");
        return m_event;
    }

private:
    yaml_parser_t m_parser{};
    yaml_event_t m_event{};
    bool m_holdsEvent = false;
};

} // namespace

bool readYamlRootSequence(std::string_view text, std::string_view key,
                          const std::function<void(std::optional<YamlValue> item)> &visit, const YamlLimits &limits,
                          YamlWrittenSide writtenSide)
{
    if (text.size() > limits.maxBytes)
        throw YamlReadError("document too large");
    std::string replaced;
    EventParser parser(readableYamlText(text, replaced));
    SequenceItemsHandler handler(key, limits, writtenSide, text.size(), visit);
    try {
        // Only the first document counts.
        for (;;) {
            const yaml_event_t &event = parser.next();
            if (event.type == YAML_DOCUMENT_END_EVENT || event.type == YAML_STREAM_END_EVENT)
                break;
            handler.handle(event);
        }
    } catch (const StopReading &) {
    }
    return handler.found();
}

} // namespace solvane::engine
