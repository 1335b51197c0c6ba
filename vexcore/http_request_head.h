#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vexcore {

// The first request of an HTTP proxy client, read from its head.
struct HttpProxyRequest {
    bool tunnel = false;  // CONNECT host:port
    std::string host;     // without brackets
    std::uint16_t port = 0;
    std::string forwardHead; // for a forwarded request: the head to send upstream
};

// Parses a request head (up to and including the blank line). Answers none for
// anything this proxy cannot carry: a malformed head, an origin-form target, a
// scheme other than http.
std::optional<HttpProxyRequest> parseHttpProxyRequest(const std::string &head);

} // namespace vexcore
