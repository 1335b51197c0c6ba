/*
 * Reads Corvid parameters from links and Clash entries into a node's extra map, and finds them
 * again in such a map when an outbound is built. Both readers bring alternative spellings down to
 * one name per option, so later code can look under that name. The lookups share one pattern: a
 * list of spellings in order of preference, tried on the parameters and then on the nested Corvid
 * block. The Clash reader relies on collectCorvidOptions, which in turn uses findCorvidBlock and
 * findTemplateId; the link reader calls findTemplateId just for an id inside a persona pack.
 */
#include "engine/corvid_transport.h"

#include "engine/link_codec.h"
#include "engine/node_values.h"
#include "engine/share_link_parsers.h"
#include "engine/share_link_uri.h"

namespace solvane::engine {
namespace {

using Keys = std::initializer_list<std::string_view>;

constexpr std::string_view kTemplateIdKeys[] = {"templateId", "template-id", "template_id", "tid"};
// Unlike the list above, the short "tid" is not accepted inside a persona pack.
constexpr std::string_view kPackTemplateKeys[] = {"templateId", "template-id", "template_id"};
constexpr std::string_view kPersonaPackKeys[] = {"personaPack", "persona-pack", "persona_pack"};

// One row of the option table: the name written to the result and the spellings accepted on input.
// Keys does not own its strings; the lists stay valid because the table is initialised in place at
// namespace scope.
struct CorvidOption {
    const char *name;
    Keys keys;
    // True keeps the value's own type, such as a list or map; false reduces it to text.
    bool structured;
};

const CorvidOption kCorvidOptions[] = {
    {"coverTraffic", {"coverTraffic", "cover_traffic", "cover-traffic"}, false},
    {"domainType", {"domainType", "domain_type", "domain-type"}, false},
    {"recommendedDomainType", {"recommendedDomainType", "recommended_domain_type", "recommended-domain-type"}, false},
    {"siteProfile", {"siteProfile", "site_profile", "site-profile"}, false},
    {"persona", {"persona"}, false},
    {"keyQueryPath", {"keyQueryPath", "key_query_path", "key-query-path"}, false},
    {"coverRoutes", {"coverRoutes", "cover_routes", "cover-routes"}, true},
    {"generatedRuntimePaths", {"generatedRuntimePaths", "generated_runtime_paths", "generated-runtime-paths"}, true},
    {"personaPackId", {"personaPackId", "persona_pack_id", "persona-pack-id"}, false},
    {"personaPack", {"personaPack", "persona_pack", "persona-pack"}, true},
    {"fragment", {"fragment", "fragmentOpt", "fragment_opt"}, true},
    {"race", {"race"}, true},
    {"keyQuery", {"keyQuery", "key_query"}, true},
};

// Makes an empty text count as absent, so callers can fall through to the next source with one
// test.
std::optional<std::string> nonEmptyValue(std::optional<std::string> text)
{
    if (!text || text->empty())
        return std::nullopt;
    return text;
}

// The value that first() picks decides alone: if it has no text, the remaining spellings are not
// tried.
std::optional<std::string> firstTextOf(const YamlView &map, std::span<const std::string_view> keys)
{
    const YamlView value = map.first(keys);
    return value.isNull() ? std::nullopt : value.text();
}

std::optional<util::Json> sockoptFragment(const YamlView &map)
{
    const util::Json *block = findSockoptMap(map.typed());
    return block ? fragmentOptions(*block) : std::nullopt;
}

// The query value under the first present key, with the link's parameter rules.
std::optional<std::string> queryValue(const ShareLinkUri &uri, Keys keys)
{
    const std::string *value = uri.param(keys);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

} // namespace

YamlView findCorvidBlock(const YamlView &parameters)
{
    if (const YamlView block = parameters["corvid"]; block.isMap())
        return block;
    // One of the two is consulted: when "streamSettings" is a map without a Corvid block, "ss" is
    // not looked at.
    const YamlView stream = parameters["streamSettings"].isMap() ? parameters["streamSettings"] : parameters["ss"];
    if (const YamlView block = stream["corvid"]; block.isMap())
        return block;
    if (const YamlView block = parameters["_ostrel_streamSettings"]["corvid"]; block.isMap())
        return block;
    // Callers look keys up in this null view without testing it, which gives them null values
    // again.
    return {};
}

// Goes from the most direct place to the deepest: the parameters, their Corvid block, then the
// persona pack. In the first two an empty id counts as missing and the search goes on.
std::optional<std::string> findTemplateId(const YamlView &parameters)
{
    if (auto id = nonEmptyValue(firstTextOf(parameters, kTemplateIdKeys)))
        return id;
    const YamlView block = findCorvidBlock(parameters);
    if (auto id = nonEmptyValue(firstTextOf(block, kTemplateIdKeys)))
        return id;
    YamlView pack = block.first(kPersonaPackKeys);
    // The pack is taken from the block first and from the parameters second, the reverse of the
    // order used for the id.
    if (pack.isNull())
        pack = parameters.first(kPersonaPackKeys);
    if (!pack.isMap())
        return std::nullopt;
    const YamlView templateMap = pack["template"];
    YamlView id = templateMap.isMap() ? templateMap.first(kPackTemplateKeys) : YamlView();
    // A null view moves on to the pack's own keys. An empty id found in the template map does not,
    // and the result is none.
    if (id.isNull())
        id = pack.first(kPackTemplateKeys);
    return id.isNull() ? std::nullopt : nonEmptyValue(id.text());
}

// For each option a value in the parameters wins over one in the block. Options found in neither
// are left out, so the result holds no nulls from missing keys.
util::Json collectCorvidOptions(const YamlView &parameters)
{
    const YamlView block = findCorvidBlock(parameters);
    util::Json options = util::Json::object();
    for (const CorvidOption &option : kCorvidOptions) {
        YamlView value = parameters.first(option.keys);
        if (value.isNull())
            value = block.first(option.keys);
        if (value.isNull())
            continue;
        // Plain options become text, so a number or a switch is stored as its text form, and an
        // empty one is dropped. Structured options keep their type; they are dropped when they are
        // text made of nothing but white space, while an empty list or map is kept.
        if (!option.structured) {
            if (auto text = nonEmptyValue(value.text()))
                options[option.name] = *text;
        } else if (!value.isText() || !trimText(value.typed().get_ref<const std::string &>()).empty()) {
            options[option.name] = value.typed();
        }
    }
    // A fragment setting may also sit among the socket options. It is used when no explicit one
    // was collected, and the block is asked when the parameters give none. An empty result from
    // the parameters stops the search and writes nothing.
    if (!options.contains("fragment")) {
        std::optional<util::Json> fragment = sockoptFragment(parameters);
        if (!fragment)
            fragment = sockoptFragment(block);
        if (fragment && !fragment->empty())
            options["fragment"] = std::move(*fragment);
    }
    if (std::optional<std::string> templateId = findTemplateId(parameters))
        options["templateId"] = *templateId;
    return options;
}

namespace links {

// Turns one link into a node whose extra map uses the same names that buildCorvidOutbound and
// collectCorvidOptions read. Optional values that are absent leave no key behind, so later
// defaults still apply.
std::optional<ProxyNode> parseCorvid(std::string_view line)
{
    if (!line.starts_with("corvid://"))
        return std::nullopt;
    const std::optional<ShareLinkUri> uri = ShareLinkUri::parse(line);
    if (!uri)
        return std::nullopt;
    // User information that does not decode, such as one with a stray "%", is taken as written
    // instead of failing the link.
    const std::string password = percentDecode(uri->userInfo).value_or(uri->userInfo);
    // A port of 0 or below stands for none given and becomes 443.
    const int port = uri->port < 1 ? 443 : uri->port;
    const auto put = [](util::Json &map, const char *key, const std::optional<std::string> &value) {
        if (value)
            map[key] = *value;
    };

    util::Json params = parameterMap({{"password", password}, {"server", uri->host}, {"port", port}});
    params["security"] = queryValue(*uri, {"security"}).value_or("tls");
    // The host stands in when queryValue gives none. An empty text from it is not replaced by the
    // host; it leaves "sni" out.
    put(params, "sni", nonEmptyValue(queryValue(*uri, {"sni", "serverName", "servername", "peer", "host"}).value_or(uri->host)));
    put(params, "alpn", nonEmptyValue(queryValue(*uri, {"alpn"})));
    put(params, "fp", nonEmptyValue(queryValue(*uri, {"fp", "client-fingerprint"})));
    for (const char *key : {"pbk", "sid", "spx"})
        put(params, key, queryValue(*uri, {key}));
    // Stored as a boolean, and just when the text can be read as one; other text sets no key.
    if (auto insecure = parseFlexibleBool(queryValue(*uri, {"insecure", "allowInsecure", "allow_insecure"})))
        params["allowInsecure"] = *insecure;

    const std::optional<util::Json> personaPack =
        tryDecodeJson(queryValue(*uri, {"personaPack", "persona-pack", "persona_pack"}));
    std::optional<std::string> templateId = nonEmptyValue(queryValue(*uri, {"templateId", "template-id", "tid"}));
    if (!templateId && personaPack) {
        // Wrapped under its usual key so that findTemplateId can search the pack by the same rules
        // as in a parameter map. An id given directly in the link comes first.
        const util::Json packOnly = {{"personaPack", *personaPack}};
        templateId = findTemplateId(packOnly);
    }
    put(params, "templateId", nonEmptyValue(templateId));
    put(params, "templateSource", nonEmptyValue(queryValue(*uri, {"templateSource", "template-source"})));
    put(params, "ticket", queryValue(*uri, {"ticket"}));
    if (auto reachable = parseFlexibleBool(queryValue(*uri, {"cnReachable", "cn-reachable"})))
        params["cnReachable"] = *reachable;
    put(params, "domainType", queryValue(*uri, {"domainType"}));
    put(params, "recommendedDomainType",
        nonEmptyValue(queryValue(*uri, {"recommendedDomainType", "recommended-domain-type", "recommended_domain_type"})));
    put(params, "siteProfile", nonEmptyValue(queryValue(*uri, {"siteProfile", "site-profile", "site_profile"})));
    put(params, "persona", nonEmptyValue(queryValue(*uri, {"persona"})));
    put(params, "keyQueryPath", nonEmptyValue(queryValue(*uri, {"keyQueryPath", "key-query-path", "key_query_path"})));
    put(params, "coverTraffic", nonEmptyValue(queryValue(*uri, {"coverTraffic", "cover-traffic", "cover_traffic"})));
    // Text that does not decode, or decodes to something other than an array, is dropped without
    // failing the link.
    if (auto routes = tryDecodeJson(queryValue(*uri, {"coverRoutes", "cover-routes", "cover_routes"}));
        routes && routes->is_array())
        params["coverRoutes"] = std::move(*routes);
    if (auto paths = parseTextList(
            queryValue(*uri, {"generatedRuntimePaths", "generated-runtime-paths", "generated_runtime_paths"})))
        params["generatedRuntimePaths"] = toJsonArray(*paths);
    put(params, "personaPackId", nonEmptyValue(queryValue(*uri, {"personaPackId", "persona-pack-id", "persona_pack_id"})));
    // A pack that decodes to a plain number or text is not carried over.
    if (personaPack && (personaPack->is_object() || personaPack->is_array()))
        params["personaPack"] = *personaPack;
    if (auto race = uri->handshakeRace())
        params["handshakeRace"] = *race;
    if (auto sockopt = uri->socketOptions(); sockopt && !sockopt->empty())
        params["sockopt"] = std::move(*sockopt);

    // The link's fragment names the node, with "corvid" for a link that has none.
    ProxyNode node = makeNode(decodeComponentOr(uri->fragment, "corvid"), uri->host, port, "corvid");
    node.credential = toQString(password);
    // Kept on the node alone: buildCorvidOutbound writes "tcp" as the stream's network whatever
    // stands here.
    node.network = toQString(queryValue(*uri, {"type", "network"}).value_or("tcp"));
    node.extra = std::move(params);
    return node;
}

} // namespace links

std::optional<ProxyNode> parseCorvidLink(const QString &line) { return links::parseCorvid(line.toStdString()); }

// Reads the entry into local values first and then writes them over the collected options. The
// server must already be set on the node, because it serves as the fallback for the server name.
ProxyNode corvidNodeFromClash(const YamlView &entry, ProxyNode node)
{
    const util::Json collected = collectCorvidOptions(entry);
    const YamlView reality = entry.firstMap({"reality-opts", "realityOpts"});
    // An explicit security text wins. Without one, the presence of a reality map selects
    // "reality".
    const std::string security = entry["security"].text().value_or(reality.isNull() ? "tls" : "reality");
    std::optional<std::string> serverName = entry.first({"sni", "servername"}).text();
    if (!serverName)
        serverName = node.server.toStdString();
    std::optional<std::string> alpn;
    // A list becomes one comma-joined text, the form a link carries: [h2, http/1.1] gives
    // "h2,http/1.1". An item without a text form becomes an empty item.
    if (const YamlView value = entry["alpn"]; value.isList()) {
        StringList items;
        for (const auto &item : value.written())
            items.push_back(asText(item).value_or(""));
        alpn = joinList(items, ",");
    } else if (!value.isNull()) {
        alpn = value.text();
    }
    const std::optional<std::string> fingerprint = entry.first({"fp", "client-fingerprint"}).text();
    const bool allowInsecure = entry["skip-cert-verify"].isTrue() || entry["allowInsecure"].isTrue();
    std::optional<std::string> templateId = entry.first({"template-id", "templateId", "tid"}).text();
    // The collected id also covers the Corvid block and the persona pack. contains() has to come
    // first, since a const Json must not be indexed with a missing key.
    if (!templateId && collected.contains("templateId"))
        templateId = asText(collected["templateId"]);
    const std::optional<std::string> templateSource = entry.first({"template-source", "templateSource"}).text();
    const YamlView cnReachable = entry.first({"cn-reachable", "cnReachable"});

    util::Json params = util::Json::object();
    // Copied before the explicit values so that those below overwrite them. An empty explicit
    // template id is not written, so a collected one stays.
    for (const auto &[key, value] : collected.items())
        params[key] = value;
    params["security"] = security;
    if (serverName && !serverName->empty())
        params["sni"] = *serverName;
    if (allowInsecure)
        params["allowInsecure"] = true;
    if (fingerprint)
        params["fp"] = *fingerprint;
    const std::pair<const char *, const char *> realityKeys[] = {
        {"pbk", "public-key"}, {"sid", "short-id"}, {"spx", "spider-x"}};
    // The short key on the entry itself beats the long one in the reality map: "public-key: A"
    // together with "pbk: B" stores B.
    for (const auto &[key, realityKey] : realityKeys) {
        std::optional<std::string> value = reality[realityKey].text();
        if (std::optional<std::string> own = entry[key].text())
            value = own;
        if (value)
            params[key] = *value;
    }
    if (templateId && !templateId->empty())
        params["templateId"] = *templateId;
    if (templateSource && !templateSource->empty())
        params["templateSource"] = *templateSource;
    if (std::optional<std::string> ticket = entry["ticket"].text())
        params["ticket"] = *ticket;
    // Kept in its written type, so a boolean stays a boolean.
    if (!cnReachable.isNull())
        params["cnReachable"] = cnReachable.typed();
    if (alpn)
        params["alpn"] = *alpn;

    node.protocol = QStringLiteral("corvid");
    // Without a password text the credential that came in with the node is left as it was.
    if (std::optional<std::string> password = entry["password"].text())
        node.credential = links::toQString(*password);
    node.network = links::toQString(entry["network"].text().value_or("tcp"));
    node.extra = std::move(params);
    return node;
}

} // namespace solvane::engine
