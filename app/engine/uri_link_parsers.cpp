// Readers of the share links written as URIs: vless, trojan, hysteria2,
// wireguard, tuic and anytls.
#include "engine/link_codec.h"
#include "engine/node_values.h"
#include "engine/share_link_parsers.h"
#include "engine/share_link_uri.h"

namespace solvane::engine::links {
namespace {

using Keys = std::initializer_list<std::string_view>;

std::optional<ShareLinkUri> parseWithScheme(std::string_view line, Keys prefixes)
{
    for (std::string_view prefix : prefixes) {
        if (line.starts_with(prefix))
            return ShareLinkUri::parse(line);
    }
    return std::nullopt;
}

// The user-info part percent-decoded (%XX only); as written when it does not decode.
std::string decodedUserInfo(const ShareLinkUri &uri)
{
    return percentDecode(uri.userInfo).value_or(uri.userInfo);
}

// The brackets keep the colons of an IPv6 address apart from the one before the port: host
// 2001:db8::1 with port 51820 gives "[2001:db8::1]:51820". The port is passed in because the
// caller may have replaced the one in the link.
std::string endpointText(const ShareLinkUri &uri, int port)
{
    const std::string host = uri.ipv6Host ? "[" + uri.host + "]" : uri.host;
    return host + ":" + std::to_string(port);
}

// The parameters of a link: its text and a little more for the key names.
NodeParamsWriter paramsFor(std::string_view line)
{
    constexpr qsizetype kKeyNamesSize = 160;
    return NodeParamsWriter(qsizetype(line.size()) + kKeyNamesSize);
}

// When none of the names is in the link, the key is left out altogether instead of being written
// as empty text.
void putPresent(NodeParamsWriter &extra, const char *key, const ShareLinkUri &uri, Keys names)
{
    if (const std::string *value = uri.param(names))
        extra.setText(key, *value);
}

void putNonEmpty(NodeParamsWriter &extra, const char *key, const ShareLinkUri &uri, Keys names)
{
    if (const std::string *value = uri.nonEmptyParam(names))
        extra.setText(key, *value);
}

// A value that parseFlexibleBool cannot read leaves the key out, so it stays distinct from an
// explicit false.
void putFlag(NodeParamsWriter &extra, const char *key, const ShareLinkUri &uri, Keys names)
{
    const std::string *value = uri.param(names);
    if (std::optional<bool> flag = parseFlexibleBool(value ? std::optional<std::string>(*value) : std::nullopt))
        extra.setBool(key, *flag);
}

// An empty sockopt object is dropped, so the key, when written here, holds at least one option.
void putRaceAndSockopt(NodeParamsWriter &extra, const ShareLinkUri &uri)
{
    if (std::optional<std::int64_t> race = uri.handshakeRace())
        extra.setInteger("handshakeRace", *race);
    if (std::optional<util::Json> sockopt = uri.socketOptions(); sockopt && !sockopt->empty())
        extra.setJson("sockopt", *sockopt);
}

// Each word is both the parameter looked up and the key written. A change here reaches vless and
// trojan nodes; parseAnytls reads these parameters itself because it also accepts "fingerprint"
// for fp.
void putRealityKeys(NodeParamsWriter &extra, const ShareLinkUri &uri)
{
    for (const char *key : {"fp", "pbk", "sid", "spx"})
        putPresent(extra, key, uri, {key});
}

// The transport tail shared by vless and trojan links.
void putTransport(NodeParamsWriter &extra, const ShareLinkUri &uri)
{
    // The names in braces are spellings found in links; whichever is used, the value ends under
    // the one key, so readers of extra need to know only that.
    putNonEmpty(extra, "headerType", uri, {"headerType", "header_type", "header"});
    for (const char *key : {"host", "path", "alpn"})
        putNonEmpty(extra, key, uri, {key});
    putNonEmpty(extra, "serviceName", uri, {"serviceName", "service_name"});
    putFlag(extra, "multiMode", uri, {"multiMode", "multi_mode"});
    putNonEmpty(extra, "mode", uri, {"mode"});
    putRaceAndSockopt(extra, uri);
}

// "tcp" stands in only when the link has neither parameter.
std::string networkOf(const ShareLinkUri &uri)
{
    const std::string *network = uri.param({"type", "network"});
    return network ? *network : "tcp";
}

// The link's fragment, the part after "#", names the node. Callers pass their protocol word as the
// fallback.
std::string nameOf(const ShareLinkUri &uri, std::string_view fallback)
{
    return decodeComponentOr(uri.fragment, fallback);
}

} // namespace

// The user info is the UUID, stored as it decodes with no check of its form. It goes both into the
// node's credential and into extra, as host and port also do, so a change to one copy must be made
// to the other. The port is used as parsed, without a default.
std::optional<ProxyNode> parseVless(std::string_view line)
{
    const std::optional<ShareLinkUri> uri = parseWithScheme(line, {"vless://"});
    if (!uri)
        return std::nullopt;
    const std::string uuid = decodedUserInfo(*uri);
    ProxyNode node = makeNode(nameOf(*uri, "vless"), uri->host, uri->port, "vless");
    node.credential = toQString(uuid);
    // The transport type lives only in node.network; no key in extra repeats it.
    node.network = commonWordText(networkOf(*uri));

    NodeParamsWriter extra = paramsFor(line);
    extra.setText("uuid", uuid).setText("server", uri->host).setInteger("port", uri->port);
    putPresent(extra, "encryption", *uri, {"encryption"});
    putPresent(extra, "flow", *uri, {"flow"});
    putPresent(extra, "security", *uri, {"security"});
    putPresent(extra, "sni", *uri, {"sni"});
    putRealityKeys(extra, *uri);
    putFlag(extra, "allowInsecure", *uri, {"insecure", "allowInsecure", "allow_insecure"});
    putTransport(extra, *uri);
    node.extra = extra.finish();
    return node;
}

// Works like parseVless, but the whole user info is the password: a colon in it is kept, not taken
// as a separator as in parseTuic.
std::optional<ProxyNode> parseTrojan(std::string_view line)
{
    const std::optional<ShareLinkUri> uri = parseWithScheme(line, {"trojan://"});
    if (!uri)
        return std::nullopt;
    const std::string password = decodedUserInfo(*uri);
    ProxyNode node = makeNode(nameOf(*uri, "trojan"), uri->host, uri->port, "trojan");
    node.credential = toQString(password);
    node.network = commonWordText(networkOf(*uri));

    NodeParamsWriter extra = paramsFor(line);
    extra.setText("password", password).setText("server", uri->host).setInteger("port", uri->port);
    putPresent(extra, "security", *uri, {"security"});
    // "host" is accepted as a server name too, and putTransport reads the same parameter again. A
    // link with only host=cdn.example.com therefore gets that value under both sni and host.
    putPresent(extra, "sni", *uri, {"sni", "peer", "host"});
    putRealityKeys(extra, *uri);
    putFlag(extra, "allowInsecure", *uri, {"allowInsecure", "allowinsecure", "insecure"});
    putTransport(extra, *uri);
    node.extra = extra.finish();
    return node;
}

// Both spellings of the scheme give a node of type "hysteria2", so later code has one word to
// test.
std::optional<ProxyNode> parseHysteria2(std::string_view line)
{
    const std::optional<ShareLinkUri> uri = parseWithScheme(line, {"hysteria2://", "hy2://"});
    if (!uri)
        return std::nullopt;
    const std::string password = decodedUserInfo(*uri);
    ProxyNode node = makeNode(nameOf(*uri, "hysteria2"), uri->host, uri->port, "hysteria2");
    node.credential = toQString(password);
    // Hysteria2 runs over QUIC, so the network is fixed and a "type" parameter in the link is not
    // looked at.
    node.network = QStringLiteral("udp");

    NodeParamsWriter extra = paramsFor(line);
    // The password is written under two keys, which must stay equal.
    extra.setText("password", password).setText("auth", password);
    extra.setText("server", uri->host).setInteger("port", uri->port);
    putPresent(extra, "sni", *uri, {"peer", "sni"});
    putFlag(extra, "allowInsecure", *uri, {"insecure", "allowInsecure"});
    putPresent(extra, "obfs", *uri, {"obfs"});
    putPresent(extra, "obfs-password", *uri, {"obfs-password"});
    node.extra = extra.finish();
    return node;
}

// The user info is the private key. WireGuard keys are Base64 text, whose "/" and "=" may arrive
// as %2F and %3D, hence the percent-decoding; a "+" must survive it, which holds as only %XX is
// decoded.
std::optional<ProxyNode> parseWireguard(std::string_view line)
{
    const std::optional<ShareLinkUri> uri = parseWithScheme(line, {"wireguard://", "wg://"});
    if (!uri)
        return std::nullopt;
    const std::string privateKey = decodedUserInfo(*uri);
    // A port below 1 counts as not given and becomes WireGuard's customary 51820. Use this value
    // below, not uri->port, so that the node and its endpoint agree.
    const int port = uri->port < 1 ? 51820 : uri->port;
    ProxyNode node = makeNode(nameOf(*uri, "wireguard"), uri->host, port, "wireguard");
    node.credential = toQString(privateKey);

    NodeParamsWriter extra = paramsFor(line);
    extra.setText("privateKey", privateKey).setText("secretKey", privateKey);
    // Unlike the other optional parameters, a missing public key is written as null, so the key is
    // there in either case.
    if (const std::string *publicKey = uri->param({"publicKey", "public_key", "peer"}))
        extra.setText("publicKey", *publicKey);
    else
        extra.setNull("publicKey");
    extra.setText("endpoint", endpointText(*uri, port));
    const std::string *address = uri->param({"address", "ip"});
    extra.setText("address", address ? *address : "10.0.0.1/32");
    const std::string *mtu = uri->param({"mtu"});
    // 1420 covers both a missing mtu and one that is not a number, such as "mtu=abc".
    extra.setInteger("mtu", (mtu ? parseInteger(*mtu) : std::nullopt).value_or(1420));
    // Turns a comma-separated list into a JSON array. A piece that is not a number becomes 0
    // instead of being skipped, so the others keep their positions: "1, 2,x" gives [1, 2, 0].
    if (const std::string *reserved = uri->nonEmptyParam({"reserved"})) {
        util::Json bytes = util::Json::array();
        std::string_view rest(*reserved);
        while (true) {
            const size_t comma = rest.find(',');
            bytes.push_back(parseInteger(trimText(rest.substr(0, comma))).value_or(0));
            // The last piece has no comma after it, and substr has already taken all that was
            // left. The loop must end before remove_prefix, since npos + 1 wraps to 0 and would
            // read the same piece forever.
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
        extra.setJson("reserved", bytes);
    }
    putPresent(extra, "allowedIPs", *uri, {"allowedIPs", "allowed_ips"});
    // No parameter, no key; a parameter that is not a number is written as 0.
    if (const std::string *keepAlive = uri->param({"keepAlive"}))
        extra.setInteger("keepAlive", parseInteger(*keepAlive).value_or(0));
    node.extra = extra.finish();
    return node;
}

// The user info holds two values, "uuid:password". Only the UUID becomes the node's credential;
// the password is found in extra alone.
std::optional<ProxyNode> parseTuic(std::string_view line)
{
    const std::optional<ShareLinkUri> uri = parseWithScheme(line, {"tuic://"});
    if (!uri)
        return std::nullopt;
    const std::string userInfo = decodedUserInfo(*uri);
    // The split comes after decoding, at the first colon, so an encoded %3A separates as well and
    // later colons belong to the password: "id:pa:ss" gives "id" and "pa:ss". Without a colon the
    // whole text is the UUID and the password is empty.
    const size_t colon = userInfo.find(':');
    const std::string uuid = userInfo.substr(0, colon);
    const std::string password = colon == std::string::npos ? std::string() : userInfo.substr(colon + 1);
    const int port = uri->port < 1 ? 443 : uri->port;
    ProxyNode node = makeNode(nameOf(*uri, "tuic"), uri->host, port, "tuic");
    node.credential = toQString(uuid);

    // The fallback replaces a missing parameter, so the four settings written through it are
    // present in extra whatever the link says.
    const auto paramOr = [&](Keys names, const std::string &fallback) {
        const std::string *value = uri->param(names);
        return value ? *value : fallback;
    };
    NodeParamsWriter extra = paramsFor(line);
    extra.setText("uuid", uuid).setText("password", password).setText("server", uri->host).setInteger("port", port);
    extra.setText("congestion_control", paramOr({"congestion_control", "cc"}, "cubic"));
    extra.setText("alpn", paramOr({"alpn"}, "h3"));
    // Without a name of its own, the TLS server name is the host being connected to.
    extra.setText("sni", paramOr({"sni", "peer"}, uri->host));
    extra.setText("udp_relay_mode", paramOr({"udp_relay_mode", "udp"}, "native"));
    putFlag(extra, "allowInsecure", *uri, {"allow_insecure", "insecure", "allowInsecure"});
    putFlag(extra, "disable_sni", *uri, {"disable_sni"});
    node.extra = extra.finish();
    return node;
}

// The whole user info is the password, as with trojan. A port below 1 becomes 443, in the node and
// in extra alike.
std::optional<ProxyNode> parseAnytls(std::string_view line)
{
    const std::optional<ShareLinkUri> uri = parseWithScheme(line, {"anytls://"});
    if (!uri)
        return std::nullopt;
    const std::string password = decodedUserInfo(*uri);
    const int port = uri->port < 1 ? 443 : uri->port;
    ProxyNode node = makeNode(nameOf(*uri, "anytls"), uri->host, port, "anytls");
    node.credential = toQString(password);
    node.network = commonWordText(networkOf(*uri));

    NodeParamsWriter extra = paramsFor(line);
    extra.setText("password", password).setText("server", uri->host).setInteger("port", port);
    const std::string *security = uri->param({"security"});
    // AnyTLS runs over TLS, so a link that does not mention security is read as "tls".
    extra.setText("security", security ? *security : "tls");
    const std::string *sni = uri->param({"sni", "peer", "host"});
    // The host is used only when no name parameter is given. One that is given but empty is not
    // replaced by the host; the key is then left out.
    if (const std::string &serverName = sni ? *sni : uri->host; !serverName.empty())
        extra.setText("sni", serverName);
    putNonEmpty(extra, "alpn", *uri, {"alpn"});
    putNonEmpty(extra, "fp", *uri, {"fp", "fingerprint"});
    for (const char *key : {"pbk", "sid", "spx"})
        putPresent(extra, key, *uri, {key});
    putFlag(extra, "allowInsecure", *uri, {"insecure", "allowInsecure", "allow_insecure"});
    putRaceAndSockopt(extra, *uri);
    node.extra = extra.finish();
    return node;
}

} // namespace solvane::engine::links
