#include "engine/yaml_reader.h"

#include "engine/link_codec.h"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <cstdint>
#include <cstdlib>
#include <istream>
#include <limits>
#include <streambuf>
#include <unordered_map>
#include <vector>

namespace solvane::engine {
namespace {

bool isDigits(std::string_view text, int base)
{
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
    if (!isDigits(digits, base))
        return std::nullopt;
    errno = 0;
    char *end = nullptr;
    const std::string body(digits);
    const unsigned long long magnitude = std::strtoull(body.c_str(), &end, base);
    const auto limit = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
    if (errno == ERANGE || magnitude > limit + (negative ? 1 : 0))
        return util::Json(std::strtod(text.c_str(), nullptr)); // too large for an integer: a real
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
    return i == text.size();
}

// A finished value with what it costs to copy it.
struct Built {
    YamlValue value;
    int height = 0;        // levels of maps and lists below it
    std::size_t nodes = 1; // values it holds, itself included
};

Built leafValue(const std::string &tag, const std::string &scalar)
{
    // The parser can hand back malformed UTF-8 (around NUL bytes, for one); every
    // text later goes into JSON, which takes UTF-8 only.
    const std::string text = toValidUtf8(scalar);
    Built leaf;
    if (tag == "!" || tag == "tag:yaml.org,2002:str") {
        leaf.value.typed = text;
        leaf.value.written = text;
    } else {
        leaf.value.typed = typePlainScalar(text);
        if (!leaf.value.typed.is_null())
            leaf.value.written = text;
    }
    return leaf;
}

// Ends the parse once the answer is known; not an error.
struct StopReading {};

// Builds the items of the root map's sequence under one key from the parser's
// events. Everything else is only walked, except anchored values, which are kept
// for the aliases that may follow.
class SequenceItemsHandler final : public YAML::EventHandler {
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

    void OnDocumentStart(const YAML::Mark &) override {}
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark &, YAML::anchor_t anchor) override { leaf(Built{}, anchor); }
    void OnScalar(const YAML::Mark &, const std::string &tag, YAML::anchor_t anchor, const std::string &value) override
    {
        leaf(leafValue(tag, value), anchor);
    }
    void OnAlias(const YAML::Mark &, YAML::anchor_t anchor) override
    {
        if (m_frames.empty())
            stop(false);
        const auto it = m_anchors.find(anchor);
        if (it == m_anchors.end()) {
            if (building())
                m_buildFailed = true;
            if (!m_frames.empty() && m_frames.back().role == Role::Items)
                m_visit(std::nullopt);
            else
                leafPlaceholder();
            return;
        }
        if (building() || isItemSlot())
            spend(it->second.nodes);
        deliver(it->second, 0);
    }
    void OnSequenceStart(const YAML::Mark &, const std::string &, YAML::anchor_t anchor, YAML::EmitterStyle::value) override
    {
        open(false, anchor);
    }
    void OnSequenceEnd() override { close(); }
    void OnMapStart(const YAML::Mark &, const std::string &, YAML::anchor_t anchor, YAML::EmitterStyle::value) override
    {
        open(true, anchor);
    }
    void OnMapEnd() override { close(); }

private:
    enum class Role { Root, Items, Value };

    struct Frame {
        Role role = Role::Value;
        bool isMap = false;
        bool building = false;  // its values are materialised
        bool buildRoot = false; // it started the build (an item or an anchored value)
        YAML::anchor_t anchor = 0;
        int depth = 0;          // within the build
        Built built;
        bool awaitingKey = true;
        std::string key;
    };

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

    void leaf(Built value, YAML::anchor_t anchor)
    {
        if (m_frames.empty())
            stop(false); // the root is not a map
        if (building() || isItemSlot())
            spend(1);
        deliver(value, anchor);
    }

    // A value whose content is not known (an unknown alias outside any build).
    void leafPlaceholder() { deliver(Built{}, 0); }

    void open(bool isMap, YAML::anchor_t anchor)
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
    void deliver(const Built &value, YAML::anchor_t anchor)
    {
        if (anchor != 0 && (building() || isItemSlot() || m_activeBuilds == 0) && !m_buildFailed)
            m_anchors[anchor] = value;
        Frame &parent = m_frames.back();
        if (parent.role == Role::Root && !parent.awaitingKey && isTargetKey(parent))
            stop(false); // the key holds something other than a sequence
        if (parent.role == Role::Items) {
            m_visit(value.value);
            return;
        }
        if (parent.isMap && parent.awaitingKey) {
            parent.key = keyText(value);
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
            typed[parent.key] = value.value.typed;
            written[parent.key] = value.value.written;
        } else {
            typed.push_back(value.value.typed);
            written.push_back(value.value.written);
        }
        parent.built.height = std::max(parent.built.height, value.height + 1);
        parent.built.nodes += value.nodes;
    }

    std::string keyText(const Built &key)
    {
        const util::Json &written = key.value.written;
        if (written.is_string())
            return written.get<std::string>();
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
    std::unordered_map<YAML::anchor_t, Built> m_anchors;
    int m_activeBuilds = 0;
    bool m_itemBuild = false; // the active build is an item of the sequence
    bool m_buildFailed = false;
    bool m_found = false;
};

// Reads a text in place, without the copy an istringstream would make.
class TextStreamBuf : public std::streambuf {
public:
    explicit TextStreamBuf(std::string_view text)
    {
        char *begin = const_cast<char *>(text.data()); // the get area is only read
        setg(begin, begin, begin + text.size());
    }
};
} // namespace

util::Json typePlainScalar(const std::string &text)
{
    if (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL")
        return nullptr;
    if (text == "true" || text == "True" || text == "TRUE")
        return true;
    if (text == "false" || text == "False" || text == "FALSE")
        return false;
    const char first = text.front();
    const bool numberLike = (first >= '0' && first <= '9') || first == '-' || first == '+' || first == '.';
    if (!numberLike)
        return text;
    if (std::optional<util::Json> integer = typeInteger(text))
        return *integer;
    if (isReal(text))
        return std::strtod(text.c_str(), nullptr);
    if (text == ".inf" || text == ".Inf" || text == ".INF" || text == "+.inf" || text == "+.Inf" || text == "+.INF")
        return std::numeric_limits<double>::infinity();
    if (text == "-.inf" || text == "-.Inf" || text == "-.INF")
        return -std::numeric_limits<double>::infinity();
    if (text == ".nan" || text == ".NaN" || text == ".NAN")
        return std::numeric_limits<double>::quiet_NaN();
    return text;
}

bool readYamlRootSequence(std::string_view text, std::string_view key,
                          const std::function<void(std::optional<YamlValue> item)> &visit, const YamlLimits &limits)
{
    if (text.size() > limits.maxBytes)
        throw YamlReadError("document too large");
    TextStreamBuf buffer(text);
    std::istream stream(&buffer);
    SequenceItemsHandler handler(key, limits, text.size(), visit);
    try {
        YAML::Parser parser(stream);
        parser.HandleNextDocument(handler);
    } catch (const StopReading &) {
        return handler.found();
    } catch (const YAML::Exception &error) {
        throw YamlReadError(error.what());
    }
    return handler.found();
}

} // namespace solvane::engine
