/*
 * Turns one parsed node into the JSON outbound object the core reads, with a table that picks the
 * builder by protocol word. A builder reads its parameters from node.extra through OutboundParams,
 * fills a settings object and, where the protocol has one, a stream object, and passes both to
 * outbound(), which wraps them. The stream is moved away in that last call, so transport, security
 * and socket options must all be in it before then. No state is kept between calls. A parameter of
 * the wrong type throws out of the builder, so no half-filled object is returned.
 */
#include "engine/outbound_builders.h"

#include "engine/link_codec.h"
#include "engine/outbound_params.h"

namespace solvane::engine {
namespace {

using OptText = std::optional<std::string>;

// Needed because the same "tcp" network gives a different header object, or none, depending on the
// protocol.
enum class StreamFamily { vmess, vless, trojan };

std::string std8(const QString &text) { return text.toStdString(); }

// A node without a credential gives an empty text rather than an error, so the key is still
// written.
std::string credentialOf(const ProxyNode &node) { return node.credential ? std8(*node.credential) : std::string(); }

// The fallback covers an unset network only; an empty one stays empty and matches no branch of
// putNetworkSettings.
std::string networkOf(const ProxyNode &node) { return node.network ? std8(*node.network) : "tcp"; }

// "a" and "p" of a server entry.
util::Json serverEntry(const ProxyNode &node)
{
    // Each inner pair starts with a text, so the braces build an object and not an array; the port
    // stays a number.
    return util::Json{{"a", std8(node.server)}, {"p", node.port}};
}

void putSocketOptions(util::Json &stream, const OutboundParams &params)
{
    // The key is left out entirely when there are no options, so the core never sees an empty
    // "so".
    if (std::optional<util::Json> options = socketOptions(params))
        stream["so"] = std::move(*options);
}

// The transport object of the network (ws, grpc, h2, split HTTP, tcp headers).
void putNetworkSettings(util::Json &stream, const std::string &network, const OutboundParams &params,
                        StreamFamily family)
{
    // A network word that matches no branch adds no transport object, and the stream then carries
    // just its "n".
    if (network == "ws") {
        const OptText path = params.nonEmptyText("path");
        util::Json ws = {{"pa", path.value_or("/")}};
        if (OptText host = params.nonEmptyText("host"))
            ws["hd"] = {{"h", *host}};
        stream["ws"] = std::move(ws);
    } else if (network == "grpc") {
        util::Json grpc = util::Json::object();
        if (OptText serviceName = params.nonEmptyText("serviceName"))
            grpc["svn"] = *serviceName;
        // Written when the parameter is present, even if off: false gives "mm": false, while an
        // absent or null one gives no key.
        if (params.has("multiMode"))
            grpc["mm"] = params.isTrue("multiMode");
        stream["gr"] = std::move(grpc);
    } else if (network == "h2") {
        util::Json h2 = util::Json::object();
        if (OptText path = params.nonEmptyText("path"))
            h2["pa"] = *path;
        // HTTP/2 takes a list of hosts, so "a.com, b.com" becomes ["a.com","b.com"]; the ws and
        // xhttp branches keep the host as one text.
        if (OptText host = params.nonEmptyText("host"))
            h2["host"] = commaListJson(host);
        stream["ht"] = std::move(h2);
    } else if (network == "xhttp" || network == "splithttp") {
        util::Json xhttp = {{"path", params.nonEmptyText("path").value_or("/")}};
        if (OptText host = params.nonEmptyText("host"))
            xhttp["host"] = *host;
        // Read through value() instead of text(), because a map is expected here and text() would
        // throw on it; any other type is skipped.
        if (const util::Json *headers = params.value("headers"); headers && headers->is_object() && !headers->empty())
            xhttp["headers"] = *headers;
        if (OptText mode = params.nonEmptyText("mode"))
            xhttp["mode"] = *mode;
        // Both network words share this one key, while "n" keeps the word the node came with.
        stream["xhttpSettings"] = std::move(xhttp);
    } else if (network == "tcp" && family == StreamFamily::vless) {
        // A missing header type compares unequal to "http", so VLESS over tcp always gets a header
        // object: "http" with its request, or "none".
        if (params.text("headerType") == "http") {
            util::Json request = util::Json::object();
            if (OptText host = params.nonEmptyText("host"))
                request["hd"] = {{"h", commaListJson(host)}};
            if (OptText path = params.nonEmptyText("path"))
                request["pa"] = commaListJson(path);
            stream["tc"] = {{"hdr", {{"tp", "http"}, {"rq", std::move(request)}}}};
        } else {
            stream["tc"] = {{"hdr", {{"tp", "none"}}}};
        }
    } else if (network == "tcp" && family == StreamFamily::trojan) {
        // Trojan passes the header type on as it is and writes nothing without one. VMess over tcp
        // reaches neither tcp branch and gets no "tc".
        if (OptText headerType = params.text("headerType"))
            stream["tc"] = {{"hdr", {{"tp", *headerType}}}};
    }
}

// The TLS object of VMess and of VLESS over TLS (no certificate-check switch).
std::optional<util::Json> plainTls(const OutboundParams &params)
{
    // allowInsecure keeps its default of false, so "ais" is not written on this path even when the
    // node carries the parameter.
    TlsInputs tls;
    tls.serverName = params.text("sni");
    tls.handshakeRace = findHandshakeRace(params.map());
    // value() lets the ALPN be either a list or a comma text; text() would throw on the list form.
    const util::Json *alpn = params.value("alpn");
    tls.alpn = alpn ? parseStringList(*alpn) : std::nullopt;
    tls.fingerprint = params.text("fp");
    return buildTlsSettings(tls);
}

std::optional<StringList> alpnList(const OutboundParams &params)
{
    const util::Json *alpn = params.value("alpn");
    return alpn ? parseStringList(*alpn) : std::nullopt;
}

// Takes its arguments by value so callers can move finished objects in. Without a stream the "ss"
// key is absent, not null.
util::Json outbound(const char *code, util::Json settings, std::optional<util::Json> stream)
{
    util::Json object = {{"c", code}, {"s", std::move(settings)}};
    if (stream)
        object["ss"] = std::move(*stream);
    return object;
}

} // namespace

util::Json buildVmessOutbound(const ProxyNode &node)
{
    const OutboundParams params(node.extra);
    // An unset alterId, or one parseInteger gives no value for, becomes 0.
    const std::int64_t alterId = node.alterId ? parseInteger(std8(*node.alterId)).value_or(0) : 0;
    util::Json user = {{"i", credentialOf(node)}, {"ai", alterId}, {"sc", node.security ? std8(*node.security) : "auto"}};
    util::Json server = serverEntry(node);
    // array() is spelled out so that the single user becomes a one-item list, which plain braces
    // would not guarantee.
    server["us"] = util::Json::array({std::move(user)});

    const std::string network = networkOf(node);
    util::Json stream = {{"n", network}};
    putNetworkSettings(stream, network, params, StreamFamily::vmess);
    // Comparing the JSON value directly avoids the type check of text(): a boolean here is simply
    // unequal to "tls" and does not throw.
    if (params.value("tls") && *params.value("tls") == "tls") {
        stream["sc"] = "tls";
        // With no TLS input at all "ts" is left out, but "sc" set above still says "tls".
        if (std::optional<util::Json> tls = plainTls(params))
            stream["ts"] = std::move(*tls);
    }
    putSocketOptions(stream, params);
    return outbound("a1", {{"vn", util::Json::array({std::move(server)})}}, std::move(stream));
}

util::Json buildVlessOutbound(const ProxyNode &node)
{
    const OutboundParams params(node.extra);
    util::Json user = {{"i", credentialOf(node)}, {"en", params.text("encryption").value_or("none")}};
    if (OptText flow = params.text("flow"))
        user["fl"] = *flow;
    util::Json server = serverEntry(node);
    server["us"] = util::Json::array({std::move(user)});

    const std::string network = networkOf(node);
    util::Json stream = {{"n", network}};
    putNetworkSettings(stream, network, params, StreamFamily::vless);
    const OptText security = params.text("security");
    const util::Json *tlsFlag = params.value("tls");
    // Tested before the TLS flag, so a node with security "reality" and tls true gets Reality
    // settings and no "ts".
    if (security == "reality") {
        RealityInputs reality;
        reality.serverName = params.nonEmptyText("sni");
        // An empty sni counts as none here, so the host stands in. If that is empty too,
        // buildRealitySettings leaves "sn" out.
        if (!reality.serverName)
            reality.serverName = params.text("host");
        reality.handshakeRace = findHandshakeRace(params.map());
        reality.allowInsecure = params.isTrue("allowInsecure");
        if (params.has("alpn"))
            reality.alpn = commaListJson(params.text("alpn"));
        stream["sc"] = "reality";
        stream["rs"] = buildRealitySettings(params, reality);
    } else if ((tlsFlag && (*tlsFlag == true || *tlsFlag == "tls")) || security == "tls") {
        stream["sc"] = "tls";
        if (std::optional<util::Json> tls = plainTls(params))
            stream["ts"] = std::move(*tls);
    }
    putSocketOptions(stream, params);
    return outbound("a2", {{"vn", util::Json::array({std::move(server)})}}, std::move(stream));
}

util::Json buildTrojanOutbound(const ProxyNode &node)
{
    const OutboundParams params(node.extra);
    util::Json server = serverEntry(node);
    server["pw"] = credentialOf(node);

    const std::string network = networkOf(node);
    // Trojan has no plain mode: an absent security, or any word but "reality", gives TLS.
    const bool reality = params.text("security").value_or("tls") == "reality";
    util::Json stream = {{"n", network}, {"sc", reality ? "reality" : "tls"}};
    putNetworkSettings(stream, network, params, StreamFamily::trojan);

    // A link may fill "sni" from a comma list of hosts; a server name is one name.
    OptText serverName;
    // The first key that yields a name wins. An sni of "a.com,b.com" gives "a.com"; an sni of ","
    // splits to nothing, so the host is tried next.
    for (const char *key : {"sni", "host"}) {
        const util::Json names = commaListJson(params.nonEmptyText(key));
        if (!names.empty()) {
            serverName = names.front().get<std::string>();
            break;
        }
    }
    // From here on serverName is set, which the dereference in the TLS branch below relies on.
    if (!serverName)
        serverName = std8(node.server);
    const bool allowInsecure = params.isTrue("skip-cert-verify") || params.isTrue("allowInsecure");
    const std::optional<std::int64_t> race = findHandshakeRace(params.map());
    if (reality) {
        // The values are matched to the fields of RealityInputs by position, so the order must
        // follow the struct.
        RealityInputs inputs{serverName, race, allowInsecure, std::nullopt};
        if (params.has("alpn"))
            inputs.alpn = commaListJson(params.text("alpn"));
        stream["rs"] = buildRealitySettings(params, inputs);
    } else {
        // buildTlsSettings returns none only when every input is unset, and serverName is set by
        // now, so the result can be dereferenced. The positional order must follow TlsInputs.
        stream["ts"] = *buildTlsSettings({serverName, race, allowInsecure, alpnList(params), params.text("fp")});
    }
    putSocketOptions(stream, params);
    return outbound("a3", {{"sv", util::Json::array({std::move(server)})}}, std::move(stream));
}

util::Json buildShadowsocksOutbound(const ProxyNode &node)
{
    // The method is written twice, in the server entry and beside the server list, so both must
    // come from this one value.
    const std::string method = node.security ? std8(*node.security) : "aes-128-gcm";
    util::Json server = serverEntry(node);
    server["pw"] = credentialOf(node);
    server["m"] = method;
    server["ut"] = true;
    return outbound("a4", {{"m", method}, {"sv", util::Json::array({std::move(server)})}}, std::nullopt);
}

util::Json buildHysteria2Outbound(const ProxyNode &node)
{
    const OutboundParams params(node.extra);
    // "password" goes before "auth", and the node's credential comes last. The test is for
    // presence, so an empty password text ends the search.
    OptText password = params.text("password");
    if (!password)
        password = params.text("auth");
    if (!password)
        password = credentialOf(node);
    util::Json hysteria = {{"v", 2}, {"au", *password}, {"cg", params.text("congestion").value_or("bbr")}};
    if (OptText up = params.nonEmptyText("up"))
        hysteria["up"] = *up;
    if (OptText down = params.nonEmptyText("down"))
        hysteria["down"] = *down;
    util::Json stream = {{"n", "hysteria"}, {"sc", "tls"}, {"hy", std::move(hysteria)}};
    TlsInputs tls;
    tls.serverName = params.text("sni");
    tls.handshakeRace = findHandshakeRace(params.map());
    tls.allowInsecure = params.isTrue("skip-cert-verify") || params.isTrue("allowInsecure");
    // "sc" is already "tls" above; this object just adds details and is left out when there are
    // none.
    if (std::optional<util::Json> object = buildTlsSettings(tls))
        stream["ts"] = std::move(*object);
    putSocketOptions(stream, params);
    return outbound("a5", {{"v", 2}, {"a", std8(node.server)}, {"p", node.port}}, std::move(stream));
}

util::Json buildWireguardOutbound(const ProxyNode &node)
{
    const OutboundParams params(node.extra);
    // The same order of search as for a password: "secretKey", then "privateKey", then the
    // credential.
    OptText secretKey = params.text("secretKey");
    if (!secretKey)
        secretKey = params.text("privateKey");
    if (!secretKey)
        secretKey = credentialOf(node);

    util::Json addresses = util::Json::array();
    // A text becomes a one-item list and a list has each item turned into text. Any other type, or
    // no value, gets the default address, but an empty list stays empty.
    if (const util::Json *address = params.value("address"); address && address->is_string()) {
        addresses.push_back(*address);
    } else if (address && address->is_array()) {
        for (const util::Json &item : *address)
            addresses.push_back(asText(item).value_or(""));
    } else {
        addresses.push_back("10.0.0.1/32");
    }

    // An IPv6 server goes in brackets, or its port could not be told apart.
    const std::string host = std8(node.server);
    // A colon is what marks IPv6, as names and IPv4 addresses have none. "fd00::1" with port 51820
    // gives "[fd00::1]:51820", while a host already starting with "[" is not wrapped twice.
    const bool ipv6 = host.find(':') != std::string::npos && !host.starts_with('[');
    util::Json peer = {{"ep", (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(node.port)},
                       {"pk", params.text("publicKey").value_or("")}};
    // Zero and negative values leave the key out; a value that is not an integer throws before
    // this test.
    if (std::optional<std::int64_t> keepAlive = params.integer("keepAlive"); keepAlive && *keepAlive > 0)
        peer["ka"] = *keepAlive;
    if (const util::Json *allowed = params.value("allowedIPs")) {
        if (std::optional<StringList> ips = parseStringList(*allowed))
            peer["aip"] = toJsonArray(*ips);
    }
    util::Json settings = {{"sk", *secretKey}, {"a", std::move(addresses)}, {"pr", util::Json::array({std::move(peer)})},
                           {"mt", params.integer("mtu").value_or(1420)}};
    // Copied unchanged, and only in its list form; other types leave the key out.
    if (const util::Json *reserved = params.value("reserved"); reserved && reserved->is_array())
        settings["rv"] = *reserved;
    return outbound("a6", std::move(settings), std::nullopt);
}

util::Json buildTuicOutbound(const ProxyNode &node)
{
    const OutboundParams params(node.extra);
    OptText uuid = params.text("uuid");
    util::Json server = serverEntry(node);
    // The "uuid" parameter takes precedence over the node's credential.
    server["ui"] = uuid ? *uuid : credentialOf(node);
    server["pw"] = params.text("password").value_or("");
    server["cc"] = params.text("congestion_control").value_or("cubic");
    server["ur"] = params.text("udp_relay_mode").value_or("native");

    // Built by hand instead of by buildTlsSettings because name and ALPN have defaults here: the
    // server address and ["h3"].
    util::Json tls = {{"sn", params.text("sni").value_or(std8(node.server))},
                      {"al", commaListJson(params.text("alpn").value_or("h3"))}};
    if (params.isTrue("allowInsecure"))
        tls["ais"] = true;
    if (std::optional<std::int64_t> race = findHandshakeRace(params.map()))
        tls["handshakeRace"] = *race;
    util::Json stream = {{"sc", "tls"}, {"ts", std::move(tls)}};
    putSocketOptions(stream, params);
    return outbound("a7", {{"sv", util::Json::array({std::move(server)})}}, std::move(stream));
}

util::Json buildAnytlsOutbound(const ProxyNode &node)
{
    const OutboundParams params(node.extra);
    util::Json server = serverEntry(node);
    server["pw"] = credentialOf(node);

    util::Json stream = {{"n", networkOf(node)}};
    const bool allowInsecure = params.isTrue("allowInsecure");
    const std::optional<StringList> alpn = alpnList(params);
    // As with Trojan, an absent security means TLS.
    if (params.text("security").value_or("tls") == "reality") {
        RealityInputs reality;
        reality.serverName = params.nonEmptyText("sni");
        reality.handshakeRace = findHandshakeRace(params.map());
        reality.allowInsecure = allowInsecure;
        // alpnList has already split a text or read a list, so it needs only turning into JSON
        // here.
        if (alpn)
            reality.alpn = toJsonArray(*alpn);
        stream["sc"] = "reality";
        stream["rs"] = buildRealitySettings(params, reality);
    } else {
        stream["sc"] = "tls";
        // Positional again: name, race, allowInsecure, ALPN, fingerprint, as in TlsInputs.
        if (std::optional<util::Json> tls = buildTlsSettings(
                {params.text("sni"), findHandshakeRace(params.map()), allowInsecure, alpn, params.text("fp")}))
            stream["ts"] = std::move(*tls);
    }
    putSocketOptions(stream, params);
    return outbound("anytls", {{"sv", util::Json::array({std::move(server)})}}, std::move(stream));
}

util::Json buildOutbound(const ProxyNode &node)
{
    using Builder = util::Json (*)(const ProxyNode &);
    // A new protocol needs a row here, or buildOutbound gives an empty object for it.
    static const std::pair<const char *, Builder> kBuilders[] = {
        {"vmess", buildVmessOutbound},         {"vless", buildVlessOutbound},   {"trojan", buildTrojanOutbound},
        {"shadowsocks", buildShadowsocksOutbound}, {"hysteria2", buildHysteria2Outbound},
        {"wireguard", buildWireguardOutbound}, {"tuic", buildTuicOutbound},     {"anytls", buildAnytlsOutbound},
        {"corvid", buildCorvidOutbound},
    };
    for (const auto &[protocol, builder] : kBuilders) {
        // The match is exact, case included: "VLESS" finds no row. An exception from the builder
        // passes straight to the caller.
        if (node.protocol == QLatin1String(protocol))
            return builder(node);
    }
    return util::Json::object();
}

} // namespace solvane::engine
