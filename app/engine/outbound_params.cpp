/*
 * Gives the builders strict typed reads of a node's parameters and assembles the TLS, Reality and
 * socket-option objects from them. The reads go through presentValue, so null and absent are the
 * same to callers. Optional results let a builder leave a key out instead of writing an empty one.
 */
#include "engine/outbound_params.h"

namespace solvane::engine {

std::optional<std::string> OutboundParams::text(std::string_view key) const
{
    const util::Json *value = presentValue(m_extra, key);
    if (!value)
        return std::nullopt;
    // Nothing is converted: a number 443 throws here, and the message names the key and the type
    // found.
    if (!value->is_string())
        throw OutboundTypeError("Parameter \"" + std::string(key) + "\" must be a text, not " + value->type_name());
    return value->get<std::string>();
}

std::optional<std::string> OutboundParams::nonEmptyText(std::string_view key) const
{
    std::optional<std::string> value = text(key);
    if (!value || value->empty())
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> OutboundParams::integer(std::string_view key) const
{
    const util::Json *value = presentValue(m_extra, key);
    if (!value)
        return std::nullopt;
    // Stricter than parseFlexibleInt below, which would also take 8.5 or the text "8"; both throw
    // here.
    if (!value->is_number_integer())
        throw OutboundTypeError("Parameter \"" + std::string(key) + "\" must be an integer, not " + value->type_name());
    return parseFlexibleInt(*value);
}

bool OutboundParams::isTrue(std::string_view key) const
{
    const util::Json *value = presentValue(m_extra, key);
    // Unlike text(), this does not throw: the text "true" or the number 1 is just false.
    return value && value->is_boolean() && value->get<bool>();
}

util::Json commaListJson(const std::optional<std::string> &text)
{
    // No text gives an empty array, not null, so callers can test empty() directly.
    return toJsonArray(text ? commaList(*text) : StringList());
}

std::optional<util::Json> buildTlsSettings(const TlsInputs &inputs)
{
    // An allowInsecure of false counts as nothing said, but an empty server name that is set
    // counts as given.
    if (!inputs.serverName && !inputs.alpn && !inputs.fingerprint && !inputs.handshakeRace && !inputs.allowInsecure)
        return std::nullopt;
    util::Json tls = util::Json::object();
    if (inputs.serverName)
        tls["sn"] = *inputs.serverName;
    if (inputs.allowInsecure)
        tls["ais"] = true;
    if (inputs.alpn)
        tls["al"] = toJsonArray(*inputs.alpn);
    if (inputs.fingerprint)
        tls["fp"] = *inputs.fingerprint;
    if (inputs.handshakeRace)
        tls["handshakeRace"] = *inputs.handshakeRace;
    return tls;
}

util::Json buildRealitySettings(const OutboundParams &params, const RealityInputs &inputs)
{
    util::Json reality = util::Json::object();
    if (inputs.serverName && !inputs.serverName->empty())
        reality["sn"] = *inputs.serverName;
    // Each pair is the output key, then the parameter it is read from: "pbk" is written as "pk".
    const std::pair<const char *, const char *> keys[] = {{"fp", "fp"}, {"pk", "pbk"}, {"si", "sid"}, {"sx", "spx"}};
    for (const auto &[outKey, paramKey] : keys) {
        if (std::optional<std::string> value = params.text(paramKey))
            reality[outKey] = *value;
    }
    if (inputs.handshakeRace)
        reality["handshakeRace"] = *inputs.handshakeRace;
    // Written even when false, unlike in buildTlsSettings.
    reality["ais"] = inputs.allowInsecure;
    reality["sh"] = false;
    if (inputs.alpn && !inputs.alpn->empty())
        reality["al"] = *inputs.alpn;
    return reality;
}

std::optional<util::Json> socketOptions(const OutboundParams &params)
{
    std::optional<util::Json> options = parseSockopt(params.map());
    // An empty map is folded into none, so callers need one test.
    if (!options || options->empty())
        return std::nullopt;
    return options;
}

} // namespace solvane::engine
