#include "latency_probe.h"

#include "upstream_connector.h"

#include <nlohmann/json.hpp>

namespace vexcore {
namespace {

using nlohmann::json;

std::optional<std::uint16_t> portOf(const json &value)
{
    std::int64_t port = 0;
    if (value.is_number_integer())
        port = value.get<std::int64_t>();
    else if (value.is_string() && !value.get<std::string>().empty()
             && value.get<std::string>().find_first_not_of("0123456789") == std::string::npos
             && value.get<std::string>().size() <= 5)
        port = std::stoll(value.get<std::string>());
    if (port < 1 || port > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

std::optional<ServerEndpoint> endpointIn(const json &object, const char *hostKey, const char *portKey)
{
    if (!object.is_object())
        return std::nullopt;
    const auto host = object.find(hostKey);
    const auto port = object.find(portKey);
    if (host == object.end() || port == object.end() || !host->is_string() || host->get<std::string>().empty())
        return std::nullopt;
    const auto number = portOf(*port);
    if (!number)
        return std::nullopt;
    return ServerEndpoint{host->get<std::string>(), *number};
}

const json &firstOf(const json &settings, const char *key)
{
    static const json kNone;
    const auto list = settings.find(key);
    if (list == settings.end() || !list->is_array() || list->empty())
        return kNone;
    return list->front();
}

// "host:port" or "[v6]:port".
std::optional<ServerEndpoint> endpointFromText(const json &value)
{
    if (!value.is_string())
        return std::nullopt;
    const std::string text = value.get<std::string>();
    const auto colon = text.rfind(':');
    if (colon == std::string::npos)
        return std::nullopt;
    std::string host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    const auto port = portOf(json(text.substr(colon + 1)));
    if (host.empty() || !port)
        return std::nullopt;
    return ServerEndpoint{host, *port};
}

} // namespace

std::optional<ServerEndpoint> outboundServer(const std::string &outboundJson)
{
    const json outbound = json::parse(outboundJson, nullptr, false);
    if (outbound.is_discarded() || !outbound.is_object())
        return std::nullopt;
    const auto settings = outbound.find("s");
    if (settings == outbound.end() || !settings->is_object())
        return std::nullopt;
    // The layouts of the protocol settings: a server list ("vn" or "sv"), the
    // server inline (short or long keys), or a peer list with "host:port".
    if (auto found = endpointIn(firstOf(*settings, "vn"), "a", "p"))
        return found;
    if (auto found = endpointIn(firstOf(*settings, "sv"), "a", "p"))
        return found;
    if (auto found = endpointIn(*settings, "a", "p"))
        return found;
    if (auto found = endpointIn(*settings, "address", "port"))
        return found;
    const json &peer = firstOf(*settings, "pr");
    if (peer.is_object() && peer.contains("ep"))
        return endpointFromText(peer["ep"]);
    return std::nullopt;
}

std::int64_t probeLatency(const std::string &outboundJson, std::chrono::milliseconds limit)
{
    const auto server = outboundServer(outboundJson);
    if (!server)
        return kProbeInvalidOutbound;

    asio::io_context io;
    std::int64_t answer = kProbeConnectFailed;
    const auto started = std::chrono::steady_clock::now();
    connectUpstream(io, server->host, server->port, limit, [&](std::error_code error, tcp::socket socket) {
        if (!error) {
            const auto took = std::chrono::steady_clock::now() - started;
            answer = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
            std::error_code ignored;
            socket.close(ignored);
        } else if (error == asio::error::timed_out) {
            answer = kProbeTimedOut;
        } else if (error == asio::error::host_not_found || error == asio::error::host_not_found_try_again
                   || error == asio::error::no_data) {
            answer = kProbeUnresolved;
        }
    });
    io.run();
    return answer;
}

} // namespace vexcore
