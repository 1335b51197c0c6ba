#pragma once

#include "engine/yaml_text.h"
#include "engine/yaml_view.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace solvane::engine {

// The document does not load, or exceeds a limit of YamlLimits.
class YamlReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bodies come from any URL: these bound the work one document can cause.
struct YamlLimits {
    std::size_t maxBytes = 16 * 1024 * 1024;
    int maxDepth = 64; // nesting of maps and lists inside one item
    // Values built, plus twice the body size, so that aliases cannot expand
    // without bound.
    std::size_t baseNodeBudget = 100'000;
};

// How much of an item's written side the reader fills in: all of it; only
// where it reads otherwise than the typed side, as YamlView resolves it (fewer
// copies, for a caller that reads items through views); or, fewer still, only
// where the text as written differs from the typed value's own text as asText
// gives it (an unquoted 0123, True or 0x1F, not 443 or true), for a caller that
// reads scalars only through YamlView::text() or asText, to which both read the
// same. In that last form written() of a scalar, or of a list of scalars, may
// answer the typed value.
enum class YamlWrittenSide { Full, WhereItDiffers, WhereItsTextDiffers };

// Reads the first YAML document of text. When its root is a map whose value
// under key is a sequence, builds the items in order and hands each to visit as
// soon as it is complete: none for an item that cannot be built (a map or list
// used as a key, nesting deeper than the limit, an unknown alias). Answers false,
// visiting nothing, for any other root. Only what the items need is built, and
// reading ends with the sequence.
// Throws YamlReadError when the document does not load or a limit is exceeded;
// the items visited until then stay visited. Safe to run in a worker thread.
bool readYamlRootSequence(std::string_view text, std::string_view key,
                          const std::function<void(std::optional<YamlValue> item)> &visit,
                          const YamlLimits &limits = {}, YamlWrittenSide writtenSide = YamlWrittenSide::Full);

} // namespace solvane::engine
