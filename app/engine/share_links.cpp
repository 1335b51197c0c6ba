/*
 * Turns share links into ProxyNode values, from a single link or a whole list. parseShareLinks
 * takes plain text or its base64, cuts it into lines and hands each line to the parser for its
 * scheme; the vmess and ss parsers are here. A vmess line is decoded and goes first to a quick
 * reader for flat objects, then, if that declines, through a JSON tree; both routes end in
 * readVmessObject. An ss line is split by ShareLinkUri, and one without "@" goes on to
 * readLegacyShadowsocks.
 */
#include "engine/share_links.h"

#include "engine/link_codec.h"
#include "engine/node_values.h"
#include "engine/share_link_parsers.h"
#include "engine/share_link_uri.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

namespace solvane::engine {
namespace links {

QString toQString(const std::string &text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The test is for the range of int, not that of ports: 70000 passes, while 3000000000 gives none
// where the bare cast would change its value.
std::optional<int> toPortNumber(std::optional<std::int64_t> value)
{
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*value);
}

// Visits each variant so that a value goes in with its own type. A key given twice keeps the later
// value, and no entries give an empty object, not null.
util::Json parameterMap(std::initializer_list<std::pair<const char *, ParameterValue>> entries)
{
    constexpr size_t kUsualKeys = 16; // what the map would grow to anyway for most links
    util::Json map = util::Json::object();
    map.get_ref<util::Json::object_t &>().reserve(kUsualKeys);
    for (const auto &entry : entries)
        std::visit([&map, &entry](const auto &given) { map[entry.first] = given; }, entry.second);
    return map;
}

// The protocol words as shared texts: every node holds one, and sharing
// spares an allocation per node of a long list.
QString protocolText(const char *protocol)
{
    static const QString kProtocolWords[] = {
        QStringLiteral("vmess"),     QStringLiteral("vless"),  QStringLiteral("trojan"),
        QStringLiteral("shadowsocks"), QStringLiteral("hysteria2"), QStringLiteral("wireguard"),
        QStringLiteral("tuic"),      QStringLiteral("anytls"), QStringLiteral("corvid"),
    };
    for (const QString &word : kProtocolWords) {
        if (word == QLatin1String(protocol))
            return word;
    }
    // A word outside the table still comes back, as a QString of its own, so a missing entry costs
    // the sharing and not the value.
    return QLatin1String(protocol);
}

QString commonWordText(std::string_view word)
{
    static const QString kCommonWords[] = {
        QStringLiteral("tcp"),  QStringLiteral("ws"),   QStringLiteral("grpc"),        QStringLiteral("h2"),
        QStringLiteral("http"), QStringLiteral("quic"), QStringLiteral("httpupgrade"), QStringLiteral("xhttp"),
        QStringLiteral("auto"), QStringLiteral("none"), QStringLiteral("aes-128-gcm"), QStringLiteral("aes-256-gcm"),
        QStringLiteral("chacha20-ietf-poly1305"),
    };
    for (const QString &common : kCommonWords) {
        if (common == QLatin1String(word.data(), qsizetype(word.size())))
            return common;
    }
    return QString::fromUtf8(word.data(), qsizetype(word.size()));
}

ProxyNode makeNode(const std::string &name, const std::string &server, int port, const char *protocol)
{
    ProxyNode node;
    node.name = toQString(name);
    node.server = toQString(server);
    node.port = port;
    node.protocol = protocolText(protocol);
    return node;
}

namespace {

// About the text of a link's parameters: written once, without growing.
constexpr qsizetype kUsualParamsSize = 512;

// Keeps none apart from an empty text, so a field the link left out differs from one it gave as
// empty.
std::optional<QString> optionalText(const std::optional<std::string> &text)
{
    return text ? std::optional<QString>(toQString(*text)) : std::nullopt;
}

// What the vmess reader takes from a link's object: its values as texts (none
// for absent or null ones), the "host" value joined as a list, and the
// "headers" map.
struct VmessObject {
    // A function rather than a container, so that one reader serves both sources. The closures
    // refer to their source (the JSON tree or the params writer) and must not outlive it.
    std::function<std::optional<std::string>(std::string_view key)> text;
    std::optional<std::string> host;
    std::optional<util::Json> headers;
};

// The object's keys are already in extra.
ProxyNode readVmessObject(const VmessObject &object, NodeParamsWriter &extra)
{
    // Most values are copied out before the first write to extra, because for a flat object text
    // looks them up in extra itself, and a later read could meet a value written here.
    const auto &text = object.text;
    const std::optional<std::string> network = text("net");
    const std::string net = network.value_or("tcp");
    const std::optional<std::string> &host = object.host;
    const std::optional<std::string> path = text("path");
    std::optional<std::string> serviceName = text("serviceName");
    if (!serviceName)
        serviceName = text("service_name");
    // The last resort, for grpc alone: with net "grpc", path "/svc" and neither spelling of the
    // service name, serviceName becomes "/svc". The path is still written as well.
    if (!serviceName && net == "grpc")
        serviceName = path;
    std::optional<std::string> multiModeText = text("multiMode");
    if (!multiModeText)
        multiModeText = text("multi_mode");
    const std::optional<bool> multiMode = parseFlexibleBool(multiModeText);
    const std::optional<std::string> mode = text("mode");
    const std::optional<util::Json> &headers = object.headers;

    // The port goes through its text, so 443 and "443" read the same. One that gives no number
    // ends as 0 and does not reject the link.
    ProxyNode node = makeNode(text("ps").value_or("Unknown"), text("add").value_or(""),
                              toPortNumber(parseInteger(text("port").value_or(""))).value_or(0), "vmess");
    node.credential = optionalText(text("id"));
    node.alterId = optionalText(text("aid"));
    node.network = commonWordText(net);
    node.security = commonWordText(text("scy").value_or("auto"));

    // The keys read below are not among those written before them.
    if (host && !host->empty())
        extra.setText("host", *host);
    if (path && !path->empty())
        extra.setText("path", *path);
    if (serviceName && !serviceName->empty())
        extra.setText("serviceName", *serviceName);
    if (multiMode)
        extra.setBool("multiMode", *multiMode);
    if (mode && !mode->empty())
        extra.setText("mode", *mode);
    if (headers && !headers->empty())
        extra.setJson("headers", *headers);
    if (text("tls") == "tls")
        extra.setText("tls", "tls");
    // Only absence is tested here, so an empty value is written too, unlike the path or mode
    // above.
    for (const char *key : {"sni", "fp", "alpn"}) {
        if (std::optional<std::string> value = text(key))
            extra.setText(key, *value);
    }
    node.extra = extra.finish();
    return node;
}

// The slower route, for an object the quick reader declined. Here "host" may be a list and
// "headers" a map, which are brought into shape before readVmessObject builds the node.
ProxyNode readVmessTree(const util::Json &object)
{
    const auto text = [&object](std::string_view key) {
        const util::Json *value = presentValue(object, key);
        return value ? asText(*value) : std::nullopt;
    };
    const util::Json *hostValue = presentValue(object, "host");
    const util::Json *headersValue = presentValue(object, "headers");
    NodeParamsWriter extra(object, kUsualParamsSize);
    return readVmessObject({text, hostValue ? joinStringList(*hostValue) : std::nullopt,
                            headersValue ? asStringMap(*headersValue) : std::nullopt},
                           extra);
}

// The object most links carry (see visitFlatJsonObject) read straight into the
// node's parameters, without a tree; none for any other text.
std::optional<ProxyNode> readFlatVmessObject(std::string_view json)
{
    // Filled while the text is being visited, so a text that turns out not to be flat may leave it
    // half done; the early return then drops it whole.
    NodeParamsWriter extra(kUsualParamsSize);
    const bool flat = visitFlatJsonObject(json, [&extra](std::string_view key, const FlatJsonValue &value) {
        if (const auto *word = std::get_if<std::string_view>(&value))
            extra.setText(key, *word);
        else if (const auto *integer = std::get_if<std::int64_t>(&value))
            extra.setInteger(key, *integer);
        else if (const auto *positive = std::get_if<std::uint64_t>(&value))
            extra.setJson(key, util::Json(*positive));
        else if (const auto *flag = std::get_if<bool>(&value))
            extra.setBool(key, *flag);
        else
            extra.setNull(key);
    });
    if (!flat)
        return std::nullopt;
    // Written texts hold no escapes here (the quick reader takes none), and
    // numbers and words are written as asText gives them.
    const auto text = [&extra](std::string_view key) -> std::optional<std::string> {
        const std::optional<std::string_view> written = extra.writtenValue(key);
        // Written values are JSON source: a null is the bare word null, while the text "null" has
        // its quotes around it and is kept.
        if (!written || *written == "null")
            return std::nullopt;
        if (written->front() == '"')
            return std::string(written->substr(1, written->size() - 2));
        return std::string(*written);
    };
    std::optional<std::string> host = text("host");
    if (host) {
        // trimmed points into host, so the new text is built in full before it replaces the old
        // one.
        const std::string_view trimmed = trimText(*host);
        host = trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
    }
    return readVmessObject({text, std::move(host), std::nullopt}, extra);
}

// Reads the form where all but the name is one base64 text. For
// "aes-256-gcm:p@s:s@[2001:db8::1]:8388" the last "@" leaves "[2001:db8::1]:8388", whose last ":"
// gives port 8388 and the host without its brackets. The first ":" of the rest gives method
// "aes-256-gcm" and password "p@s:s".
std::optional<ProxyNode> readLegacyShadowsocks(std::string_view afterScheme)
{
    const size_t hash = afterScheme.find('#');
    const std::string_view encoded = afterScheme.substr(0, hash);
    std::string_view rawName;
    // The name ends at a second "#": in "abc#one#two" they stand at 3 and 7, so 7 - 3 - 1 = 3
    // characters give "one". With no second one, npos makes the count huge and substr stops at the
    // end of the text.
    if (hash != std::string_view::npos)
        rawName = afterScheme.substr(hash + 1, afterScheme.find('#', hash + 1) - hash - 1);
    std::string decoded;
    try {
        decoded = decodeUrlSafeBase64(encoded);
    } catch (const LinkDecodeError &) {
        return std::nullopt;
    }
    // Host names hold no "@" and IPv6 literals come in brackets, so the last "@" and
    // the last ":" separate the parts even when the password holds either sign.
    const size_t at = decoded.rfind('@');
    if (at == std::string::npos)
        return std::nullopt;
    const std::string_view credentials = std::string_view(decoded).substr(0, at);
    const std::string_view hostPort = std::string_view(decoded).substr(at + 1);
    const size_t colon = hostPort.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string_view host = hostPort.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // An unreadable port gives 0, while a missing separator gives no node at all.
    const int port = toPortNumber(parseInteger(hostPort.substr(colon + 1))).value_or(0);
    const size_t split = credentials.find(':');
    if (split == std::string_view::npos)
        return std::nullopt;
    const std::string method(credentials.substr(0, split));
    const std::string password(credentials.substr(split + 1));

    ProxyNode node = makeNode(decodeComponentOr(rawName, "shadowsocks"), std::string(host), port, "shadowsocks");
    node.credential = toQString(password);
    node.security = commonWordText(method);
    node.extra = NodeParamsWriter().setText("password", password).setText("method", method).finish();
    return node;
}

} // namespace

// Builds a JSON tree only when the quick reader declines. A std::exception raised on the way
// leaves as a ShareLinkError that carries its message, and parseShareLinks catches that to skip
// the line.
ProxyNode parseVmess(std::string_view line)
{
    try {
        if (!line.starts_with("vmess://"))
            throw LinkDecodeError("Invalid link format");
        const std::string decoded = decodeUrlSafeBase64(line.substr(8));
        // None means only that the text is not a flat object, not that it is malformed; the full
        // parser below decides that.
        if (std::optional<ProxyNode> node = readFlatVmessObject(decoded))
            return std::move(*node);
        std::optional<util::Json> json = parseJsonBounded(decoded);
        if (!json)
            throw LinkDecodeError("Invalid JSON text");
        if (!json->is_object())
            throw LinkDecodeError("Invalid JSON format");
        return readVmessTree(*json);
    } catch (const std::exception &error) {
        throw ShareLinkError(std::string("Failed to parse link: ") + error.what());
    }
}

std::optional<ProxyNode> parseShadowsocks(std::string_view line)
{
    if (!line.starts_with("ss://"))
        return std::nullopt;
    const std::optional<ShareLinkUri> uri = ShareLinkUri::parse(line);
    if (!uri)
        return std::nullopt;
    if (uri->userInfo.empty() && !uri->host.empty() && line.find('@') == std::string_view::npos)
        return readLegacyShadowsocks(line.substr(5));

    // Percent-decoding comes before the search for ":", so "aes-128-gcm%3Apw" counts as plain.
    // Text that cannot be decoded is used as written.
    std::string userInfo = percentDecode(uri->userInfo).value_or(uri->userInfo);
    // Base64 has no ":" in its alphabet, so a colon shows that the userinfo is plain. When
    // decoding throws, the assignment has not happened and the text is unchanged.
    if (userInfo.find(':') == std::string::npos) {
        try {
            userInfo = decodeUrlSafeBase64(userInfo);
        } catch (const LinkDecodeError &) {
            // Used as it stands.
        }
    }
    const size_t split = userInfo.find(':');
    if (split == std::string::npos)
        return std::nullopt;
    const std::string method = userInfo.substr(0, split);
    const std::string password = userInfo.substr(split + 1);
    ProxyNode node = makeNode(decodeComponentOr(uri->fragment, "shadowsocks"), uri->host, uri->port, "shadowsocks");
    node.credential = toQString(password);
    node.security = commonWordText(method);
    node.extra = NodeParamsWriter().setText("password", password).setText("method", method).finish();
    return node;
}

} // namespace links

namespace {

// Where the first byte at or below ' ' is (every white-space byte is one), the
// size when there is none. Base64 lists seldom hold any: the text goes by eight
// bytes at a time.
size_t firstLowByte(std::string_view text)
{
    // Each constant repeats one byte eight times, to work on all bytes of a word at once. A space
    // gives 0x20 - 0x21, which wraps to 0xff with the high bit set, while "A" gives 0x41 - 0x21 =
    // 0x20 without it.
    constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    size_t at = 0;
    while (at + sizeof(std::uint64_t) <= text.size()) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, sizeof word);
        // A byte below 0x21 (or one above 0x7f) sets its high bit here.
        if (!(((word - kEveryByte * 0x21) | word) & kHighBits)) {
            at += sizeof word;
            continue;
        }
        // The word test also stops for a byte above 0x7f. If this loop then finds no low byte, at
        // has moved on by eight and the search continues.
        for (size_t end = at + sizeof word; at < end; ++at) {
            if (static_cast<unsigned char>(text[at]) <= ' ')
                return at;
        }
    }
    for (; at < text.size(); ++at) {
        if (static_cast<unsigned char>(text[at]) <= ' ')
            return at;
    }
    return text.size();
}

} // namespace

NodeList parseShareLinks(const QString &text)
{
    NodeList nodes;
    if (text.isEmpty())
        return nodes;
    std::string body = text.toStdString();
    if (body.find("://") == std::string::npos) {
        // The body without its white space, padded: base64 when it decodes.
        // Compacted in place: a link list is large and read once.
        const std::string_view trimmed = trimText(body);
        // The offset is taken while body still owns the text: after the move trimmed may point
        // nowhere, and only its size is used.
        const size_t first = size_t(trimmed.data() - body.data());
        std::string compact = std::move(body);
        compact.resize(first + trimmed.size());
        compact.erase(0, first);
        // Nothing before the first low byte can be white space, so remove_if starts there, and
        // text without any is not rewritten.
        const auto spaceFrom = compact.begin() + std::ptrdiff_t(firstLowByte(compact));
        compact.erase(std::remove_if(spaceFrom, compact.end(),
                                     [](char c) {
                                         return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v'
                                                || c == '\f';
                                     }),
                      compact.end());
        while (compact.size() % 4 != 0)
            compact.push_back('=');
        std::optional<std::string> decoded = decodeBase64(compact);
        // Plain words can happen to be valid base64, so the result must also look like a list:
        // UTF-8 with a "://" or a line break. Otherwise body is filled again from text, because
        // its content was moved into compact.
        if (decoded && isValidUtf8(*decoded)
            && (decoded->find("://") != std::string::npos || decoded->find('\n') != std::string::npos))
            body = std::move(*decoded);
        else
            body = text.toStdString();
    }

    // Moving nodes while the list grows costs more than the count.
    nodes.reserve(qsizetype(std::count(body.begin(), body.end(), '\n') + 1));
    std::string_view rest(body);
    while (!rest.empty()) {
        // Lines end at "\n" or "\r", each found with a vectorised search.
        size_t end = rest.size();
        if (const void *feed = std::memchr(rest.data(), '\n', rest.size()))
            end = size_t(static_cast<const char *>(feed) - rest.data());
        // The search for "\r" stops at the "\n" already found. "a\r\nb" gives "a", then an empty
        // line that is skipped, then "b".
        if (const void *ret = std::memchr(rest.data(), '\r', end))
            end = size_t(static_cast<const char *>(ret) - rest.data());
        const std::string_view line = trimText(rest.substr(0, end));
        // When no line end was found, end + 1 would lie past the text and make substr throw.
        rest = end == rest.size() ? std::string_view() : rest.substr(end + 1);
        if (line.empty())
            continue;
        // Declared outside the try, so after an exception or an unknown scheme it is still none
        // and the line adds nothing.
        std::optional<ProxyNode> node;
        try {
            if (line.starts_with("vmess://"))
                node = links::parseVmess(line);
            else if (line.starts_with("vless://"))
                node = links::parseVless(line);
            else if (line.starts_with("trojan://"))
                node = links::parseTrojan(line);
            else if (line.starts_with("ss://"))
                node = links::parseShadowsocks(line);
            else if (line.starts_with("hysteria2://") || line.starts_with("hy2://"))
                node = links::parseHysteria2(line);
            else if (line.starts_with("wireguard://") || line.starts_with("wg://"))
                node = links::parseWireguard(line);
            else if (line.starts_with("tuic://"))
                node = links::parseTuic(line);
            else if (line.starts_with("anytls://"))
                node = links::parseAnytls(line);
            else if (line.starts_with("corvid://"))
                node = links::parseCorvid(line);
        } catch (const std::exception &) {
            // A line that cannot be read is skipped; the others still count.
        }
        if (node)
            nodes.append(std::move(*node));
    }
    return nodes;
}

bool isShareLinkText(const QString &text)
{
    // The same schemes as in parseShareLinks; a new one has to go into both places to be
    // recognised and read.
    static const char *const kPrefixes[] = {"vmess://", "vless://", "trojan://", "ss://", "hysteria2://", "hy2://",
                                            "wireguard://", "wg://", "tuic://", "anytls://", "corvid://"};
    const QString lower = text.toLower();
    for (const char *prefix : kPrefixes) {
        if (lower.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

// These wrappers do not trim the line. The UTF-8 copy lives only until the parser returns, so a
// parser must not leave a view of it in the node.
ProxyNode parseVmessLink(const QString &line) { return links::parseVmess(line.toStdString()); }
std::optional<ProxyNode> parseVlessLink(const QString &line) { return links::parseVless(line.toStdString()); }
std::optional<ProxyNode> parseTrojanLink(const QString &line) { return links::parseTrojan(line.toStdString()); }
std::optional<ProxyNode> parseShadowsocksLink(const QString &line) { return links::parseShadowsocks(line.toStdString()); }
std::optional<ProxyNode> parseHysteria2Link(const QString &line) { return links::parseHysteria2(line.toStdString()); }
std::optional<ProxyNode> parseWireguardLink(const QString &line) { return links::parseWireguard(line.toStdString()); }
std::optional<ProxyNode> parseTuicLink(const QString &line) { return links::parseTuic(line.toStdString()); }
std::optional<ProxyNode> parseAnytlsLink(const QString &line) { return links::parseAnytls(line.toStdString()); }

} // namespace solvane::engine
