// The Corvid outbound: the core's own transport, carried as its parameters.
#include "engine/corvid_transport.h"
#include "engine/outbound_builders.h"
#include "engine/outbound_params.h"

namespace solvane::engine {

// Starts from the whole Corvid block, so keys that the option table does not know still reach the
// core, then lets the collected values replace those of the same name.
std::optional<util::Json> corvidOptions(const YamlView &parameters)
{
    const YamlView block = findCorvidBlock(parameters);
    util::Json options = block.isMap() ? block.typed() : util::Json::object();
    util::Json collected = collectCorvidOptions(parameters);
    // buildCorvidOutbound writes the collected id into the settings, so it is not repeated from
    // here.
    collected.erase("templateId");
    for (auto &[key, value] : collected.items())
        options[key] = std::move(value);
    if (options.empty())
        return std::nullopt;
    return options;
}

// Splits the node in two: address, credential and ids go into "s", while security, socket options
// and the Corvid block go into "ss". A node without a credential gets an empty password.
util::Json buildCorvidOutbound(const ProxyNode &node)
{
    const OutboundParams params(node.extra);
    util::Json settings = {{"address", node.server.toStdString()},
                           {"port", node.port},
                           {"password", node.credential ? node.credential->toStdString() : std::string()}};
    const std::optional<std::string> serverName = params.text("sni");
    if (serverName)
        settings["serverName"] = *serverName;
    if (std::optional<std::string> templateId = findTemplateId(params.map()))
        settings["templateId"] = *templateId;
    if (std::optional<std::string> ticket = params.text("ticket"))
        settings["ticket"] = *ticket;

    util::Json stream = {{"n", "tcp"}};
    // A missing value means "tls", and so does any text other than "reality" and "none", because
    // the last branch takes the rest.
    const std::string security = params.text("security").value_or("tls");
    const std::optional<std::int64_t> race = findHandshakeRace(params.map());
    const bool allowInsecure = params.isTrue("allowInsecure");
    const util::Json *alpnValue = params.value("alpn");
    const std::optional<StringList> alpn = alpnValue ? parseStringList(*alpnValue) : std::nullopt;
    if (security == "reality") {
        // Reality gets the server name only when it is not empty, while the TLS branch passes the
        // text on as it stands.
        RealityInputs reality{params.nonEmptyText("sni"), race, allowInsecure, std::nullopt};
        if (alpn)
            reality.alpn = toJsonArray(*alpn);
        stream["sc"] = "reality";
        stream["rs"] = buildRealitySettings(params, reality);
    } else if (security == "none") {
        stream["sc"] = "none";
    } else {
        stream["sc"] = "tls";
        // "ts" is left out when the builder has nothing to put in it; "sc" still says "tls".
        if (std::optional<util::Json> tls = buildTlsSettings({serverName, race, allowInsecure, alpn, params.text("fp")}))
            stream["ts"] = std::move(*tls);
    }

    // The Corvid transport manages its own connection tuning; only the mark and
    // the no-delay switch pass through.
    if (std::optional<util::Json> options = socketOptions(params)) {
        for (const char *key : {"bindAddr", "fragment", "interface", "tcpCongestion", "tcpFastOpen", "tcpKeepAliveInterval"})
            options->erase(key);
        // Checked after the erasing: options that held just "tcpFastOpen" are empty by now, and no
        // "so" is written.
        if (!options->empty())
            stream["so"] = std::move(*options);
    }
    if (std::optional<util::Json> extension = corvidOptions(params.map()))
        stream["corvid"] = std::move(*extension);

    return {{"c", "corvid"}, {"s", std::move(settings)}, {"ss", std::move(stream)}};
}

} // namespace solvane::engine
