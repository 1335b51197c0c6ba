/*
 * Splits a share link into its parts and answers look-ups on its query. The parse works from the
 * outside in: scheme, then fragment, query and path are cut off, and only the remaining authority
 * is divided into user info, host and port, so a "@" or ":" in a later part cannot be taken for a
 * separator. Any malformed part makes the whole parse answer none. Query keys and values are
 * decoded while splitting, whereas the fragment and user info stay as written for the caller to
 * decode. The look-ups then read the ordered query list, where the last of a repeated key counts.
 */
#include "engine/share_link_uri.h"

#include "engine/link_codec.h"
#include "engine/node_values.h"

#include <algorithm>

namespace solvane::engine {
namespace {

bool isSchemeChar(char c, bool first)
{
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first)
        return letter;
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The cast matters: where char is signed, bytes from 0x80 up would be negative and fall under the
// 0x20 test. As it stands, a host name in raw UTF-8 passes.
bool isForbiddenHostChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f || c == '<' || c == '>' || c == '"' || c == '{' || c == '}' || c == '|'
        || c == '\\' || c == '^' || c == '`' || c == '[' || c == ']' || c == '@';
}

std::optional<int> parsePort(std::string_view text)
{
    // A missing port is not an error but 0, which callers can tell from a written port unless the
    // link itself says 0.
    if (text.empty())
        return 0;
    // Five digits reach at most 99999, so the sum below cannot overflow. Leading zeros count
    // towards the limit: "00443" gives 443, "000443" gives none.
    if (text.size() > 5)
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > 65535)
        return std::nullopt;
    return value;
}

// Keeps order and repeats, and skips elements without a key: "a=1&&=x&b" gives a with "1" and b
// with an empty value. Only the first "=" divides, so "k=b=c" has the value "b=c".
std::vector<std::pair<std::string, std::string>> splitQuery(std::string_view query)
{
    constexpr size_t kUsualParameters = 16;
    std::vector<std::pair<std::string, std::string>> params;
    params.reserve(kUsualParameters);
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view element = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (element.empty() || element.front() == '=')
            continue;
        const size_t eq = element.find('=');
        std::string value = eq == std::string_view::npos ? std::string() : decodeQueryComponent(element.substr(eq + 1));
        params.emplace_back(decodeQueryComponent(element.substr(0, eq)), std::move(value));
    }
    return params;
}

} // namespace

std::optional<ShareLinkUri> ShareLinkUri::parse(std::string_view link)
{
    const size_t schemeEnd = link.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0)
        return std::nullopt;
    for (size_t i = 0; i < schemeEnd; ++i) {
        if (!isSchemeChar(link[i], i == 0))
            return std::nullopt;
    }
    ShareLinkUri uri;
    uri.scheme = toLowerAscii(link.substr(0, schemeEnd));
    std::string_view rest = link.substr(schemeEnd + 3);

    // The fragment goes first, so a "?" inside it stays part of it and does not start a query.
    if (const size_t hash = rest.find('#'); hash != std::string_view::npos) {
        uri.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (const size_t question = rest.find('?'); question != std::string_view::npos) {
        uri.query = splitQuery(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    std::string_view authority = rest.substr(0, rest.find('/'));

    // A password may hold a raw "@"; the host never does, so the last one separates them.
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
        uri.userInfo = std::string(authority.substr(0, at));
        authority = authority.substr(at + 1);
    }

    std::string_view host;
    std::string_view portText;
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        // For "[::1]:443" the bracket closes at index 4, so the host is the 3 characters "::1" and
        // the port text is "443".
        host = authority.substr(1, close - 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return std::nullopt;
            portText = after.substr(1);
        }
        // Checks the characters only, not that they form a valid address; a zone suffix with "%"
        // is refused.
        if (host.empty() || host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos)
            return std::nullopt;
        uri.ipv6Host = true;
    } else {
        const size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            portText = authority.substr(colon + 1);
            // A second colon means an IPv6 address without brackets, where host and port cannot be
            // told apart.
            if (portText.find(':') != std::string_view::npos)
                return std::nullopt;
        }
        for (char c : host) {
            if (isForbiddenHostChar(c))
                return std::nullopt;
        }
    }
    const std::optional<int> port = parsePort(portText);
    if (!port)
        return std::nullopt;
    uri.host = toLowerAscii(host);
    uri.port = *port;
    return uri;
}

const std::string *ShareLinkUri::param(std::initializer_list<std::string_view> keys) const
{
    return param(std::span<const std::string_view>(keys.begin(), keys.size()));
}

// The order of keys is their priority: the first one present wins, even with an empty value. The
// pointer leads into query and holds only while this object lives and its query is unchanged.
const std::string *ShareLinkUri::param(std::span<const std::string_view> keys) const
{
    for (std::string_view key : keys) {
        // The last of a repeated key counts.
        for (auto it = query.rbegin(); it != query.rend(); ++it) {
            if (it->first == key)
                return &it->second;
        }
    }
    return nullptr;
}

const std::string *ShareLinkUri::nonEmptyParam(std::initializer_list<std::string_view> keys) const
{
    const std::string *value = param(keys);
    // Tests only the value param picked: an empty first key gives null and does not fall through
    // to the next key.
    return value && !value->empty() ? value : nullptr;
}

util::Json ShareLinkUri::queryJson() const
{
    util::Json map = util::Json::object();
    // Assigning in list order lets a later repeat overwrite an earlier one, which agrees with
    // param.
    for (const auto &[key, value] : query)
        map[key] = value;
    return map;
}

std::optional<std::int64_t> ShareLinkUri::handshakeRace() const
{
    // Query values are texts, never the nested blocks findHandshakeRace also
    // looks into: only its top-level keys can give a race.
    const std::string *race = param(handshakeRaceKeys());
    return race ? parseFlexibleInt(util::Json(*race)) : std::nullopt;
}

std::optional<util::Json> ShareLinkUri::socketOptions() const
{
    // Most links name no socket option: the map is built only for those that do.
    const bool namesOption = std::any_of(query.begin(), query.end(), [](const auto &param) {
        return isTopLevelSocketOptionKey(param.first);
    });
    // Once one key matches, parseSockopt receives the whole query, not just the matching keys.
    return namesOption ? parseSockopt(queryJson()) : std::nullopt;
}

} // namespace solvane::engine
