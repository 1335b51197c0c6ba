#pragma once

#include "engine/node_params.h"
#include "engine/node_values.h"
#include "util/json.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace solvane::engine {

// A node parameter of the wrong type (a list where a text belongs, a real where an
// integer belongs). It ends the compilation of the configuration; the connect
// reports it as its failure.
class OutboundTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Typed reads of a node's parameter map ("extra") for the outbound builders.
class OutboundParams {
public:
    explicit OutboundParams(const NodeParams &extra)
        : m_extra(extra.toJson())
    {
    }

    const util::Json &map() const { return m_extra; }

    // A text parameter: none when absent or null, OutboundTypeError for any other type.
    std::optional<std::string> text(std::string_view key) const;
    // The text when it is longer than zero.
    std::optional<std::string> nonEmptyText(std::string_view key) const;
    // An integer parameter: none when absent or null, OutboundTypeError otherwise.
    std::optional<std::int64_t> integer(std::string_view key) const;
    // Whether the parameter is the boolean true.
    bool isTrue(std::string_view key) const;
    // Whether the parameter is present and not null.
    bool has(std::string_view key) const { return presentValue(m_extra, key) != nullptr; }
    const util::Json *value(std::string_view key) const { return presentValue(m_extra, key); }

private:
    const util::Json m_extra;
};

// The ALPN and host/path lists of the builders: pieces of a text split at ",",
// trimmed, empty ones dropped.
util::Json commaListJson(const std::optional<std::string> &text);

// The TLS object "ts", or none when there is nothing to say.
struct TlsInputs {
    std::optional<std::string> serverName;
    std::optional<std::int64_t> handshakeRace;
    bool allowInsecure = false;
    std::optional<StringList> alpn;
    std::optional<std::string> fingerprint;
};
std::optional<util::Json> buildTlsSettings(const TlsInputs &inputs);

// The Reality object "rs" from the parameters "fp", "pbk", "sid", "spx".
struct RealityInputs {
    std::optional<std::string> serverName; // written when non-empty
    std::optional<std::int64_t> handshakeRace;
    bool allowInsecure = false;
    std::optional<util::Json> alpn; // an array, written when not empty
};
util::Json buildRealitySettings(const OutboundParams &params, const RealityInputs &inputs);

// parseSockopt of the parameters, when it gives something.
std::optional<util::Json> socketOptions(const OutboundParams &params);

} // namespace solvane::engine
