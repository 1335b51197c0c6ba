#include "engine/yaml_reader.h"

#include "engine/yaml_text.h"

#include <yaml.h>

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
Built leafValue(const yaml_event_t &scalar)
{
    const auto &data = scalar.data.scalar;
    std::string text(reinterpret_cast<const char *>(data.value), data.length);
    const char *tag = reinterpret_cast<const char *>(data.tag);
    const bool isText = tag ? (std::string_view(tag) == "!" || std::string_view(tag) == YAML_STR_TAG)
                            : data.style != YAML_PLAIN_SCALAR_STYLE;
    Built leaf;
    if (isText) {
        leaf.value.written = text;
        leaf.value.typed = std::move(text);
    } else {
        leaf.value.typed = typePlainScalar(text);
        if (!leaf.value.typed.is_null())
            leaf.value.written = std::move(text);
    }
    return leaf;
}

// Most proxy entries have fewer keys.
constexpr std::size_t kEntryKeys = 16;

// Ends the parse once the answer is known; not an error.
struct StopReading {};

// Builds the items of the root map's sequence under one key from the parser's
// events. Everything else is only walked, except anchored values, which are kept
// for the aliases that may follow.
class SequenceItemsHandler {
public:
    using Visit = std::function<void(std::optional<YamlValue>)>;

    SequenceItemsHandler(std::string_view key, const YamlLimits &limits, std::size_t bodyBytes, const Visit &visit)
        : m_key(key)
        , m_limits(limits)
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
            leaf(leafValue(event), defineAnchor(event.data.scalar.anchor));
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
            frame.built.value.typed = isMap ? util::Json::object() : util::Json::array();
            frame.built.value.written = frame.built.value.typed;
            // Room for a proxy entry's keys, so that its maps do not grow (and
            // copy their keys) key by key.
            if (isMap && frame.buildRoot) {
                frame.built.value.typed.get_ref<util::Json::object_t &>().reserve(kEntryKeys);
                frame.built.value.written.get_ref<util::Json::object_t &>().reserve(kEntryKeys);
            }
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
                m_visit(complete ? std::optional<YamlValue>(std::move(frame.built.value)) : std::nullopt);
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
            m_visit(std::move(value.value));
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
        util::Json &typed = parent.built.value.typed;
        util::Json &written = parent.built.value.written;
        if (parent.isMap) {
            written[parent.key] = std::move(value.value.written);
            typed[std::move(parent.key)] = std::move(value.value.typed);
        } else {
            typed.push_back(std::move(value.value.typed));
            written.push_back(std::move(value.value.written));
        }
        parent.built.height = std::max(parent.built.height, value.height + 1);
        parent.built.nodes += value.nodes;
    }

    std::string keyText(Built key)
    {
        util::Json &written = key.value.written;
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
                          const std::function<void(std::optional<YamlValue> item)> &visit, const YamlLimits &limits)
{
    if (text.size() > limits.maxBytes)
        throw YamlReadError("document too large");
    std::string replaced;
    EventParser parser(readableYamlText(text, replaced));
    SequenceItemsHandler handler(key, limits, text.size(), visit);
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
