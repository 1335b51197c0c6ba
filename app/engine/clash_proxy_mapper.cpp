// clashProxyToNode: one Clash proxy entry to a node, type by type.
#include "engine/clash_subscription.h"
#include "engine/corvid_transport.h"
#include "engine/link_codec.h"
#include "engine/node_values.h"
#include "engine/share_link_parsers.h"

namespace solvane::engine {
namespace {

using links::toQString;
using OptText = std::optional<std::string>;

// Treats a present but empty text like an absent one, so that callers can skip both with a single
// test.
OptText nonEmpty(OptText text) { return text && !text->empty() ? text : std::nullopt; }

// A list's item texts joined with ","; any other value as its text.
OptText joinedOrText(const YamlView &value)
{
    // A list of h2 and http/1.1 becomes "h2,http/1.1", while a plain h2 stays as it is. An item
    // without a text form enters the list as an empty string.
    if (!value.isList())
        return value.text();
    StringList items;
    for (const util::Json &item : value.written())
        items.push_back(asText(item).value_or(""));
    return joinList(items, ",");
}

// The transport and TLS values of vmess, trojan and vless entries (and a part of
// them for anytls).
struct Transport {
    // Kept apart from xhttpOpts because its presence alone decides between "splithttp" and
    // "xhttp".
    YamlView splitOpts;
    // Holds the split-HTTP options too when the entry has no xhttp ones, so host, path, mode and
    // headers are read from one place.
    YamlView xhttpOpts;
    YamlView realityOpts;
    OptText host;
    OptText path;
    OptText serviceName;
    std::optional<bool> multiMode;
    OptText mode;
    std::optional<util::Json> headers;
    OptText fingerprint;
    OptText alpn;
    // The entry's own value, or one inferred from its Reality options or tls flag. The vmess
    // mapping does not use it and writes a "tls" key instead.
    OptText security;
};

// Collects values without writing to the node. Lookups run on option maps the entry may not have,
// and those simply yield no value, so each mapper can take the parts it needs.
Transport readTransport(const YamlView &entry)
{
    Transport t;
    t.splitOpts = entry.firstMap({"splithttp-opts", "splithttpOpts", "split-http-opts", "splitHttpOpts"});
    t.xhttpOpts = entry.firstMap({"xhttp-opts", "xhttpOpts"});
    // After this fallback a set xhttpOpts no longer proves that the entry wrote xhttp options;
    // code choosing a network must look at splitOpts as well.
    if (t.xhttpOpts.isNull())
        t.xhttpOpts = t.splitOpts;
    const YamlView ws = entry.firstMap({"ws-opts"});
    const YamlView grpc = entry.firstMap({"grpc-opts", "grpcOpts"});
    const YamlView h2 = entry.firstMap({"h2-opts", "http-opts", "httpOpts"});
    t.realityOpts = entry.firstMap({"reality-opts", "realityOpts"});

    // Host and path are searched in the same order: WebSocket, then HTTP/2, then xhttp. The first
    // text found wins, and an empty one also ends the search; putSharedTransport then leaves it
    // out.
    t.host = ws["headers"]["Host"].text();
    if (!t.host)
        t.host = joinStringList(h2["host"].written());
    if (!t.host)
        t.host = joinStringList(t.xhttpOpts["host"].written());
    t.path = ws["path"].text();
    if (!t.path)
        t.path = h2["path"].text();
    if (!t.path)
        t.path = t.xhttpOpts["path"].text();
    t.serviceName = grpc.first({"grpc-service-name", "serviceName"}).text();
    t.multiMode = parseFlexibleBool(grpc.first({"multiMode", "multi_mode"}).text());
    t.mode = t.xhttpOpts["mode"].text();
    t.headers = asStringMap(t.xhttpOpts["headers"].typed());
    t.fingerprint = entry.first({"fp", "client-fingerprint"}).text();
    if (const YamlView alpn = entry["alpn"]; !alpn.isNull())
        t.alpn = joinedOrText(alpn);
    // An explicit value wins, then Reality, then plain TLS. Reality has to be tested before the
    // tls flag: an entry with both reality-opts and tls set to true must become "reality", not
    // "tls".
    t.security = entry["security"].text();
    if (!t.security && !t.realityOpts.isNull())
        t.security = "reality";
    if (!t.security && entry["tls"].isTrue())
        t.security = "tls";
    return t;
}

// Empty texts and empty header maps are not written, so they cannot replace a key of the entry
// when the two sets are merged. A multiMode of false is written, since only an absent value is
// skipped.
void putSharedTransport(util::Json &extra, const Transport &t)
{
    if (auto host = nonEmpty(t.host))
        extra["host"] = *host;
    if (auto path = nonEmpty(t.path))
        extra["path"] = *path;
    if (auto serviceName = nonEmpty(t.serviceName))
        extra["serviceName"] = *serviceName;
    if (t.multiMode)
        extra["multiMode"] = *t.multiMode;
    if (auto mode = nonEmpty(t.mode))
        extra["mode"] = *mode;
    if (t.headers && !t.headers->empty())
        extra["headers"] = *t.headers;
    if (t.alpn)
        extra["alpn"] = *t.alpn;
}

// Trojan and vless: the network named by the entry, else the split-HTTP family.
std::string streamNetwork(const YamlView &entry, const Transport &t)
{
    // A named network is taken as written, whatever the option maps say.
    if (OptText network = entry["network"].text())
        return *network;
    // Split options come first because readTransport copies them into xhttpOpts: an entry with
    // only splithttp-opts has both views set and would otherwise be taken for "xhttp".
    if (!t.splitOpts.isNull())
        return "splithttp";
    if (!t.xhttpOpts.isNull())
        return "xhttp";
    return "tcp";
}

// Unlike streamNetwork, this also infers ws, grpc and h2 from their option maps. The order matters
// for an entry with several: ws-opts beside grpc-opts gives "ws".
std::string vmessNetwork(const YamlView &entry, const Transport &t)
{
    // A network key whose value has no text form gives "tcp" at once, without a look at the option
    // maps.
    if (!entry["network"].isNull())
        return entry["network"].text().value_or("tcp");
    if (!entry["ws-opts"].isNull())
        return "ws";
    if (!entry.first({"grpc-opts", "grpcOpts"}).isNull())
        return "grpc";
    if (!entry.first({"h2-opts", "http-opts", "httpOpts"}).isNull())
        return "h2";
    if (t.xhttpOpts.isNull())
        return "tcp";
    // Reached only with xhttpOpts set, which may be the copy of the split options; a null
    // splitOpts therefore means real xhttp options.
    return t.splitOpts.isNull() ? "xhttp" : "splithttp";
}

// "sni", "security", certificate checks, fingerprint and Reality keys of the
// TLS-based entries.
void putTlsKeys(util::Json &extra, const YamlView &entry, const Transport &t, const ProxyNode &node)
{
    // Always written: without either key the server address serves as the name.
    extra["sni"] = entry.first({"sni", "servername"}).text().value_or(node.server.toStdString());
    if (t.security)
        extra["security"] = *t.security;
    // The flag goes out under both spellings. When it is not true neither is added, and whatever
    // the entry wrote itself stays.
    if (entry["skip-cert-verify"].isTrue()) {
        extra["skip-cert-verify"] = true;
        extra["allowInsecure"] = true;
    }
    if (t.fingerprint)
        extra["fp"] = *t.fingerprint;
    // Each pair maps the short key of the parameters to its name inside reality-opts, so
    // public-key is stored as "pbk".
    const std::pair<const char *, const char *> realityKeys[] = {
        {"pbk", "public-key"}, {"sid", "short-id"}, {"spx", "spider-x"}};
    for (const auto &[key, realityKey] : realityKeys) {
        if (OptText value = t.realityOpts[realityKey].text())
            extra[key] = *value;
    }
}

void mapVmess(const YamlView &entry, ProxyNode &node, util::Json &extra)
{
    const Transport t = readTransport(entry);
    node.network = toQString(vmessNetwork(entry, t));
    if (OptText uuid = entry["uuid"].text())
        node.credential = toQString(*uuid);
    // The defaults are alterId "0" and cipher "auto". Here node.security holds the cipher, while
    // TLS is recorded apart in extra.
    node.alterId = toQString(entry["alterId"].text().value_or("0"));
    node.security = toQString(entry.first({"cipher", "security"}).text().value_or("auto"));

    putSharedTransport(extra, t);
    // Both a boolean true and the text "tls" switch TLS on; another text does not.
    if (entry["tls"].isTrue() || (entry["tls"].isText() && entry["tls"].text() == "tls"))
        extra["tls"] = "tls";
    // servername is written first so that sni overwrites it when both are present. Unlike
    // putTlsKeys, nothing falls back to the server address.
    if (OptText serverName = entry["servername"].text())
        extra["sni"] = *serverName;
    if (OptText sni = entry["sni"].text())
        extra["sni"] = *sni;
    if (t.fingerprint)
        extra["fp"] = *t.fingerprint;
}

void mapTrojan(const YamlView &entry, ProxyNode &node, util::Json &extra)
{
    const Transport t = readTransport(entry);
    node.network = toQString(streamNetwork(entry, t));
    if (OptText password = entry["password"].text())
        node.credential = toQString(*password);
    putSharedTransport(extra, t);
    putTlsKeys(extra, entry, t, node);
}

void mapVless(const YamlView &entry, ProxyNode &node, util::Json &extra)
{
    const Transport t = readTransport(entry);
    node.network = toQString(streamNetwork(entry, t));
    const OptText uuid = entry["uuid"].text();
    if (uuid)
        node.credential = toQString(*uuid);
    putSharedTransport(extra, t);
    if (uuid)
        extra["uuid"] = *uuid;
    // Written as texts even if the document has them as other scalars, and left out when absent,
    // with no default.
    for (const char *key : {"flow", "encryption"}) {
        if (OptText value = entry[key].text())
            extra[key] = *value;
    }
    putTlsKeys(extra, entry, t, node);
    if (OptText headerType = entry["headerType"].text())
        extra["headerType"] = *headerType;
}

void mapShadowsocks(const YamlView &entry, ProxyNode &node, bool is2022, util::Json &extra)
{
    // Replaces the protocol set from the type, so "ss" and "shadowsocks2022" both end up as
    // "shadowsocks".
    node.protocol = QStringLiteral("shadowsocks");
    const OptText password = entry["password"].text();
    if (password)
        node.credential = toQString(*password);
    // cipher takes precedence. Only the 2022 type may fall back to method, so an "ss" entry
    // without a cipher leaves node.security as makeNode set it.
    OptText method = entry["cipher"].text();
    if (is2022 && !method)
        method = entry["method"].text();
    if (method)
        node.security = toQString(*method);
    // The 2022 type repeats method and password in extra as texts, so a purely numeric password
    // does not remain a number there.
    if (is2022) {
        if (OptText own = entry["method"].text())
            extra["method"] = *own;
        if (password)
            extra["password"] = *password;
    }
}

void mapHysteria2(const YamlView &entry, ProxyNode &node, util::Json &extra)
{
    if (OptText password = entry["password"].text())
        node.credential = toQString(*password);
    node.network = QStringLiteral("udp");
    // The outbound builder reads these as texts; providers often write them as
    // plain numbers (a bandwidth of 100, a numeric password).
    for (const char *key : {"password", "up", "down"}) {
        if (OptText written = entry[key].text())
            extra[key] = *written;
    }
    const OptText sni = entry.first({"sni", "peer"}).text();
    // The key is written even without a name, as JSON null rather than being left out.
    extra["sni"] = sni ? util::Json(*sni) : util::Json();
}

void mapWireguard(const YamlView &entry, ProxyNode &node, util::Json &extra)
{
    const std::string privateKey = entry.first({"private-key", "privateKey"}).text().value_or("");
    const std::string publicKey = entry.first({"public-key", "publicKey"}).text().value_or("");
    // A missing or unreadable mtu becomes 1420, and the result is stored as a number.
    const std::int64_t mtu = parseFlexibleInt(entry["mtu"].typed()).value_or(1420);
    const std::string address = entry.first({"ip", "address"}).text().value_or("10.0.0.1/32");
    // Three spellings are tried in turn, and the first that yields a list text is stored under the
    // single key "allowedIPs".
    OptText allowedIps = joinStringList(entry["allowed-ips"].written());
    if (!allowedIps)
        allowedIps = joinStringList(entry["allowed_ips"].written());
    if (!allowedIps)
        allowedIps = joinStringList(entry["allowedIPs"].written());

    node.credential = toQString(privateKey);
    // The same key goes out as "privateKey" and "secretKey" besides the credential; a change to
    // one must reach all three.
    extra["privateKey"] = privateKey;
    extra["secretKey"] = privateKey;
    extra["publicKey"] = publicKey;
    const std::string server = node.server.toStdString();
    // A colon in the server can only come from an IPv6 address, which needs brackets to keep the
    // port apart: ::1 with port 51820 becomes "[::1]:51820".
    const bool ipv6 = server.find(':') != std::string::npos;
    extra["endpoint"] = (ipv6 ? "[" + server + "]" : server) + ":" + std::to_string(node.port);
    extra["address"] = address;
    extra["mtu"] = mtu;
    // Anything but a list is replaced by null, which also overwrites the entry's own value in the
    // merge.
    extra["reserved"] = entry["reserved"].isList() ? entry["reserved"].typed() : util::Json();
    if (allowedIps)
        extra["allowedIPs"] = *allowedIps;
}

void mapTuic(const YamlView &entry, ProxyNode &node, util::Json &extra)
{
    const std::string uuid = entry["uuid"].text().value_or("");
    node.credential = toQString(uuid);
    extra["uuid"] = uuid;
    // token stands in when password gives none; with neither, an empty text is written.
    extra["password"] = entry.first({"password", "token"}).text().value_or("");
    extra["congestion_control"] =
        entry.first({"congestion-controller", "congestion_control"}).text().value_or("cubic");
    extra["udp_relay_mode"] = entry.first({"udp-relay-mode", "udp_relay_mode"}).text().value_or("native");
    extra["sni"] = entry["sni"].text().value_or(node.server.toStdString());
    if (const YamlView alpn = entry["alpn"]; !alpn.isNull())
        extra["alpn"] = joinedOrText(alpn).value_or("");
}

void mapAnytls(const YamlView &entry, ProxyNode &node, util::Json &extra)
{
    const Transport t = readTransport(entry);
    if (OptText password = entry["password"].text())
        node.credential = toQString(*password);
    // Without a network key this is "tcp"; option maps are not consulted, and the host, path and
    // headers that readTransport found are not added.
    node.network = toQString(entry["network"].text().value_or("tcp"));
    putTlsKeys(extra, entry, t, node);
    // Runs after putTlsKeys so that keys written directly on the entry win over those from
    // reality-opts.
    for (const char *key : {"pbk", "sid", "spx"}) {
        if (OptText own = entry[key].text())
            extra[key] = *own;
    }
    if (t.alpn)
        extra["alpn"] = *t.alpn;
}

// Name, server, port and protocol; in added only the parameters the type adds
// or rewrites: the entry's own keys go under them afterwards.
ProxyNode mapClashEntry(const YamlView &entry, util::Json &added)
{
    // readClashNodes catches this for each entry, so one bad entry is skipped and the rest are
    // still read.
    if (!entry.isMap())
        throw ClashEntryError("a proxy entry must be a map");
    const std::string type = entry["type"].text().value_or("");
    // Missing fields do not reject the entry: the name becomes "Unknown", the server an empty
    // text, and a port that cannot be used 0.
    ProxyNode node = links::makeNode(entry["name"].text().value_or("Unknown"), entry["server"].text().value_or(""),
                                     links::toPortNumber(parseInteger(entry["port"].text().value_or(""))).value_or(0),
                                     "");
    // A type matched by no branch below keeps its own name as protocol and adds no parameters; its
    // keys still reach node.extra through the merge.
    node.protocol = toQString(type);

    if (type == "vmess") {
        mapVmess(entry, node, added);
    } else if (type == "trojan") {
        mapTrojan(entry, node, added);
    } else if (type == "vless") {
        mapVless(entry, node, added);
    } else if (type == "ss" || type == "shadowsocks2022") {
        mapShadowsocks(entry, node, type == "shadowsocks2022", added);
    } else if (type == "hysteria2") {
        mapHysteria2(entry, node, added);
    } else if (type == "wireguard") {
        mapWireguard(entry, node, added);
    } else if (type == "tuic") {
        mapTuic(entry, node, added);
    } else if (type == "corvid") {
        // This mapper returns a whole node with its own extra. Those parameters are handed over
        // through added, because clashProxyToNode replaces node.extra afterwards.
        node = corvidNodeFromClash(entry, std::move(node));
        added = node.extra.toJson();
    } else if (type == "anytls") {
        mapAnytls(entry, node, added);
    }
    return node;
}

// The entry's keys with the added ones written over them: a key the entry has
// keeps its place, a new one comes after, in the order it was added.
NodeParams entryKeysWithAdded(const util::Json &entryKeys, const util::Json &added)
{
    // With entry keys name, sni, port and added keys sni, fp, the result is name, sni with the
    // added value, port, fp.
    NodeParamsWriter params(entryKeys);
    for (auto it = added.begin(); it != added.end(); ++it)
        params.setJson(it.key(), it.value());
    return params.finish();
}

} // namespace

// Mappers must put parameters into added: the assignment to node.extra here discards whatever they
// stored in it directly.
ProxyNode clashProxyToNode(const YamlView &entry)
{
    util::Json added = util::Json::object();
    ProxyNode node = mapClashEntry(entry, added);
    node.extra = entryKeysWithAdded(entry.typed(), added);
    return node;
}

} // namespace solvane::engine
