#pragma once

#include "util/json.h"

#include <optional>
#include <string>
#include <string_view>

namespace solvane::engine {

// How a plain (unquoted, untagged) scalar is typed: null, bool, int or real as in
// the YAML core schema, else the text itself.
util::Json typePlainScalar(const std::string &text);
// The same, but none when the scalar is a text, which the caller then takes
// as it stands rather than as a copy.
std::optional<util::Json> typePlainScalarUnlessText(const std::string &text);

// Whether a plain scalar is typed as null: empty, "~" or a spelling of null.
bool isPlainNullScalar(std::string_view text);

// The body as the YAML parser can take it: malformed UTF-8 and the control
// characters YAML forbids (NUL among them) become U+FFFD, so that a stray byte
// costs one character rather than the whole document. Answers text itself when
// nothing needs replacing, else a view of storage, which holds the mended copy.
std::string_view readableYamlText(std::string_view text, std::string &storage);

} // namespace solvane::engine
