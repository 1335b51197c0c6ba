#pragma once

#include "util/json.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace solvane::engine {

// The parts of a share link "scheme://userinfo@host:port/path?query#fragment".
// A splitter of its own rather than a general URL class: links must be read as
// written, without the rewriting (host folding, re-escaping) URL classes apply.
struct ShareLinkUri {
    std::string scheme;
    std::string userInfo;            // as written, not decoded
    std::string host;                // IPv6 literals without brackets
    bool ipv6Host = false;
    int port = 0;                    // 0 when the link has none
    // Decoded, in the order written; of a repeated key the last value counts.
    std::vector<std::pair<std::string, std::string>> query;
    std::string fragment;            // as written, not decoded

    // None when the link is malformed: no "scheme://", a port that is not a number
    // from 0 to 65535, an unclosed IPv6 bracket, or white space in the host.
    static std::optional<ShareLinkUri> parse(std::string_view link);

    // The first of the keys present in the query (whatever its value).
    const std::string *param(std::initializer_list<std::string_view> keys) const;
    const std::string *param(std::span<const std::string_view> keys) const;
    // Like param, but only a value of length above 0.
    const std::string *nonEmptyParam(std::initializer_list<std::string_view> keys) const;
    // The query as a JSON map of texts: a repeated key keeps its first place and its last value.
    util::Json queryJson() const;
    // The handshake race and the socket options the query gives, as
    // findHandshakeRace and parseSockopt read them from queryJson().
    std::optional<std::int64_t> handshakeRace() const;
    std::optional<util::Json> socketOptions() const;
};

} // namespace solvane::engine
