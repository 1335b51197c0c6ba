/*
 * Turns the head of a proxy client's first request into a destination and, for absolute http URLs,
 * into the head to send upstream. The head is cut into lines and the request line into method,
 * target and version. CONNECT takes host and port straight from the target and returns without
 * looking at the header lines; other requests have the target reduced to a path and the remaining
 * headers copied one by one. Both ways go through splitAuthority and differ in whether the port
 * may be left out. A check that fails gives nullopt, not a partly filled request.
 */
#include "http_request_head.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

namespace vexcore {
namespace {

constexpr std::uint16_t kDefaultHttpPort = 80;

bool equalsIgnoringCase(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

std::optional<std::uint16_t> parsePort(const std::string &text)
{
    // These checks keep stoul from throwing: five digits are at most 99999, which fits, and the
    // signs and spaces stoul would accept are refused.
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), [](unsigned char c) {
            return std::isdigit(c);
        }))
        return std::nullopt;
    const unsigned long value = std::stoul(text);
    // Five digits still allow 65536 to 99999, which the cast would wrap: 65536 would become port
    // 0.
    if (value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// "host", "host:port", "[v6]" or "[v6]:port".
bool splitAuthority(const std::string &authority, std::optional<std::uint16_t> defaultPort, std::string &host,
                    std::uint16_t &port)
{
    // Stays empty when no port is given, so "host:" is treated like "host".
    std::string portText;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string::npos)
            return false;
        // For "[::1]:443" close is 4, so host becomes "::1" and rest ":443".
        host = authority.substr(1, close - 1);
        const std::string rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return false;
            portText = rest.substr(1);
        }
    } else {
        const auto colon = authority.rfind(':');
        host = authority.substr(0, colon);
        if (colon != std::string::npos)
            portText = authority.substr(colon + 1);
        // A second colon means an IPv6 address without brackets, where address and port cannot be
        // told apart: "::1" splits into host ":" and port "1" and is refused.
        if (host.find(':') != std::string::npos)
            return false;
    }
    if (host.empty())
        return false;
    if (portText.empty()) {
        // CONNECT passes no default, so its target must name a port.
        if (!defaultPort)
            return false;
        port = *defaultPort;
        return true;
    }
    const auto parsed = parsePort(portText);
    if (!parsed)
        return false;
    port = *parsed;
    return true;
}

std::vector<std::string> headLines(const std::string &head)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < head.size()) {
        const auto end = head.find("\r\n", start);
        // end == start is the blank line that closes the head. A last piece without CRLF is not
        // returned either.
        if (end == std::string::npos || end == start)
            break;
        lines.push_back(head.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Headers meant for this proxy or for one connection only; the forwarded
// request gets "Connection: close" in their place, so that every request on a
// client connection is routed by itself.
bool isHopHeader(const std::string &name)
{
    static const char *const kHop[] = {"Proxy-Connection", "Proxy-Authorization", "Connection", "Keep-Alive"};
    return std::any_of(std::begin(kHop), std::end(kHop), [&](const char *hop) { return equalsIgnoringCase(name, hop); });
}

} // namespace

std::optional<HttpProxyRequest> parseHttpProxyRequest(const std::string &head)
{
    const std::vector<std::string> lines = headLines(head);
    if (lines.empty())
        return std::nullopt;
    std::istringstream requestLine(lines.front());
    std::string method, target, version, extra;
    // Exactly three words are accepted: a target with a space in it gives a fourth and is refused.
    if (!(requestLine >> method >> target >> version) || (requestLine >> extra))
        return std::nullopt;
    if (version.rfind("HTTP/", 0) != 0)
        return std::nullopt;

    HttpProxyRequest request;
    if (method == "CONNECT") {
        request.tunnel = true;
        if (!splitAuthority(target, std::nullopt, request.host, request.port))
            return std::nullopt;
        return request;
    }

    static const std::string kScheme = "http://";
    if (target.size() <= kScheme.size() || !equalsIgnoringCase(target.substr(0, kScheme.size()), kScheme))
        return std::nullopt;
    const std::string rest = target.substr(kScheme.size());
    const auto pathStart = rest.find_first_of("/?");
    std::string authority = rest.substr(0, pathStart);
    std::string path = pathStart == std::string::npos ? std::string("/") : rest.substr(pathStart);
    if (path.front() == '?')
        path.insert(path.begin(), '/');
    // User information goes no further: it is cut before the host is read and before authority can
    // become a Host header.
    if (const auto at = authority.rfind('@'); at != std::string::npos)
        authority = authority.substr(at + 1);
    if (!splitAuthority(authority, kDefaultHttpPort, request.host, request.port))
        return std::nullopt;

    std::string forward = method + " " + path + " " + version + "\r\n";
    bool hasHost = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        const auto colon = line.find(':');
        // One header line without a name refuses the whole request; it is not skipped.
        if (colon == std::string::npos || colon == 0)
            return std::nullopt;
        const std::string name = line.substr(0, colon);
        if (isHopHeader(name))
            continue;
        hasHost = hasHost || equalsIgnoringCase(name, "Host");
        forward += line + "\r\n";
    }
    // authority still has the port and brackets the client wrote, so "a.b:8080" is sent as "Host:
    // a.b:8080".
    if (!hasHost)
        forward += "Host: " + authority + "\r\n";
    // Also writes the blank line that ends the head, which headLines left out.
    forward += "Connection: close\r\n\r\n";
    request.forwardHead = std::move(forward);
    return request;
}

} // namespace vexcore
