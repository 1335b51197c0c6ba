/*
 * Turns one JSON outbound into a NodeOutbound, or throws. The protocol code is looked at first and
 * picks which server list and credentials are read; the transport and TLS settings follow for the
 * protocols that have them. Small helpers fetch texts, the first server and ids, and throw on a
 * wrong shape, so the branches hold mostly choices. What is well formed but cannot be carried goes
 * through a single function that throws the more specific error.
 */
#include "node_outbound.h"

#include <map>

namespace vexcore {
namespace {

using nlohmann::json;

// The protocols the configuration may name that this core does not carry.
const std::map<std::string, std::string> &unsupportedProtocols()
{
    // Built once and handed out by reference, so the find and end calls in parseNodeOutbound work
    // on the same map and their iterators can be compared.
    static const std::map<std::string, std::string> names = {
        {"a5", "Hysteria2"}, {"a6", "WireGuard"}, {"a7", "TUIC"}, {"anytls", "AnyTLS"}, {"corvid", "Corvid"},
    };
    return names;
}

// Being noreturn, it lets the cipher functions end in a call to it without a return value.
[[noreturn]] void unsupported(const std::string &what)
{
    throw UnsupportedError(what + " is not supported by this core");
}

// A parent that is not an object, a missing key and a null all give the fallback. An empty text is
// returned as it is, not replaced, so callers that care must test for it; any other type throws.
std::string textAt(const json &object, const char *key, const std::string &fallback = {})
{
    if (!object.is_object())
        return fallback;
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return fallback;
    if (!found->is_string())
        throw ConfigError(std::string("node outbound has a \"") + key + "\" that is not a text");
    return found->get<std::string>();
}

// Only the first entry of the list is used. The result refers into settings, so settings must
// outlive it.
const json &firstServer(const json &settings, const char *listKey)
{
    const auto list = settings.find(listKey);
    if (list == settings.end() || !list->is_array() || list->empty() || !list->front().is_object())
        throw ConfigError(std::string("node outbound has no \"") + listKey + "\" server");
    return list->front();
}

void readServer(const json &server, NodeOutbound &node)
{
    node.server = textAt(server, "a");
    const auto port = server.find("p");
    // The range is checked on the 64-bit value, before the cast to 16 bits: 65536 would otherwise
    // turn into port 0. A port written as a text is refused too.
    if (node.server.empty() || port == server.end() || !port->is_number_integer() || port->get<std::int64_t>() < 1
        || port->get<std::int64_t>() > 65535)
        throw ConfigError("node outbound has no usable server address and port");
    node.port = static_cast<std::uint16_t>(port->get<std::int64_t>());
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Dashes are skipped wherever they stand, so 32 bare hex digits pass as well. Empty text has no
// digits and throws, which is how a missing user or id is caught.
std::array<std::uint8_t, 16> parseUuid(const std::string &text)
{
    std::array<std::uint8_t, 16> id{};
    std::size_t nibbles = 0;
    for (const char c : text) {
        if (c == '-')
            continue;
        const int value = hexValue(c);
        // The count is checked before the write, as a 33rd digit would land in id[16], one past
        // the end.
        if (value < 0 || nibbles >= 32)
            throw ConfigError("node outbound has a user id that is not a UUID");
        // The even digit fills the high half of the byte and the odd one the low half: "a7" gives
        // 10 << 4 = 160, then 160 | 7 = 167.
        id[nibbles / 2] = static_cast<std::uint8_t>(id[nibbles / 2] | (nibbles % 2 == 0 ? value << 4 : value));
        ++nibbles;
    }
    if (nibbles != 32)
        throw ConfigError("node outbound has a user id that is not a UUID");
    return id;
}

ShadowsocksCipher shadowsocksCipher(const std::string &method)
{
    if (method == "aes-128-gcm")
        return ShadowsocksCipher::Aes128Gcm;
    if (method == "aes-256-gcm")
        return ShadowsocksCipher::Aes256Gcm;
    if (method == "chacha20-ietf-poly1305")
        return ShadowsocksCipher::Chacha20Poly1305;
    unsupported("Shadowsocks cipher '" + method + "'");
}

VmessCipher vmessCipher(const std::string &security)
{
    // Both "auto" and an empty text settle on AES-128-GCM; nothing is negotiated later.
    if (security == "auto" || security.empty() || security == "aes-128-gcm")
        return VmessCipher::Aes128Gcm;
    if (security == "chacha20-poly1305")
        return VmessCipher::Chacha20Poly1305;
    unsupported("VMess security '" + security + "'");
}

void readStream(const json &outbound, NodeOutbound &node)
{
    // Without stream settings the defaults below give plain TCP with neither TLS nor WebSocket.
    const json stream = outbound.value("ss", json::object());
    if (!stream.is_object())
        throw ConfigError("node outbound has stream settings that are not an object");
    const std::string network = textAt(stream, "n", "tcp");
    if (network == "ws") {
        node.webSocket.enabled = true;
        const json ws = stream.value("ws", json::object());
        node.webSocket.path = textAt(ws, "pa", "/");
        // The path must start with a slash: "chat" becomes "/chat" and an empty text becomes "/".
        if (node.webSocket.path.empty() || node.webSocket.path.front() != '/')
            node.webSocket.path.insert(0, "/");
        // The is_object test has to come first because value() throws on anything but an object,
        // while textAt accepts it.
        node.webSocket.host = textAt(ws.is_object() ? ws.value("hd", json::object()) : json::object(), "h");
    } else if (network != "tcp") {
        unsupported("Transport '" + network + "'");
    }
    const json tcpHeader = stream.value("tc", json::object());
    // Checked for every transport, not just TCP. contains() guards the [] below, which on a const
    // object needs the key to exist.
    if (tcpHeader.is_object() && tcpHeader.contains("hdr")) {
        const std::string type = textAt(tcpHeader["hdr"], "tp", "none");
        if (type != "none")
            unsupported("TCP header '" + type + "'");
    }
    const std::string security = textAt(stream, "sc", "none");
    if (security == "reality")
        unsupported("Reality");
    if (security != "tls" && security != "none")
        unsupported("Stream security '" + security + "'");
    // The options below are read even when TLS is off; enabled alone decides whether the dialer
    // adds the layer.
    node.tls.enabled = security == "tls";
    const json tls = stream.value("ts", json::object());
    node.tls.serverName = textAt(tls, "sn");
    node.tls.allowInsecure = tls.is_object() && tls.value("ais", false) == true;
    if (tls.is_object() && tls.contains("al") && tls["al"].is_array()) {
        // Entries that are empty or not texts are dropped, and the rest keep their order.
        for (const json &protocol : tls["al"])
            if (protocol.is_string() && !protocol.get<std::string>().empty())
                node.tls.alpn.push_back(protocol.get<std::string>());
    }
}

} // namespace

NodeOutbound parseNodeOutbound(const json &outbound)
{
    const std::string code = textAt(outbound, "c");
    // Looked up before the settings are examined, so a known but unsupported protocol is reported
    // by name instead of by some complaint about its shape.
    const auto named = unsupportedProtocols().find(code);
    if (named != unsupportedProtocols().end())
        unsupported(named->second);
    const json settings = outbound.value("s", json::object());
    if (!settings.is_object())
        throw ConfigError("node outbound has settings that are not an object");

    NodeOutbound node;
    if (code == "a4") {
        node.protocol = NodeProtocol::Shadowsocks;
        const json &server = firstServer(settings, "sv");
        readServer(server, node);
        node.password = textAt(server, "pw");
        // The server's own method wins, then the one in the settings, then AES-128-GCM. The
        // settings' value is read in either case, so one that is not a text throws even when the
        // server has its own.
        node.ssCipher = shadowsocksCipher(textAt(server, "m", textAt(settings, "m", "aes-128-gcm")));
        return node; // Shadowsocks has no stream settings.
    }
    if (code == "a3") {
        node.protocol = NodeProtocol::Trojan;
        const json &server = firstServer(settings, "sv");
        readServer(server, node);
        node.password = textAt(server, "pw");
    } else if (code == "a2" || code == "a1") {
        node.protocol = code == "a2" ? NodeProtocol::Vless : NodeProtocol::Vmess;
        const json &server = firstServer(settings, "vn");
        readServer(server, node);
        const auto users = server.find("us");
        // Only the first user counts. With no users an empty object stands in, and parseUuid then
        // throws on the empty id.
        const json user = users != server.end() && users->is_array() && !users->empty() ? users->front() : json::object();
        node.id = parseUuid(textAt(user, "i"));
        if (node.protocol == NodeProtocol::Vless) {
            if (!textAt(user, "fl").empty())
                unsupported("VLESS flow '" + textAt(user, "fl") + "'");
            // A missing value counts as "none", but an empty text does not and is refused.
            if (textAt(user, "en", "none") != "none")
                unsupported("VLESS encryption '" + textAt(user, "en") + "'");
        } else {
            // The type is tested first since converting a value of another type to int would throw
            // a JSON error.
            if (user.is_object() && user.value("ai", json(0)).is_number_integer() && user.value("ai", 0) != 0)
                unsupported("VMess with an alter id other than 0");
            node.vmessCipher = vmessCipher(textAt(user, "sc", "auto"));
        }
    } else {
        unsupported("Outbound protocol '" + code + "'");
    }
    readStream(outbound, node);
    return node;
}

} // namespace vexcore
