#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexcore {

enum class InboundKind { Socks, Http };

// Direct and Block are the two built-in outbounds; a node outbound speaks its
// protocol to the node's server.
enum class OutboundKind { Direct, Block, Node };

struct NodeOutbound;

struct InboundSpec {
    std::string tag;
    InboundKind kind = InboundKind::Socks;
    std::string listen;
    std::uint16_t port = 0;
};

struct OutboundSpec {
    std::string tag;
    OutboundKind kind = OutboundKind::Direct;
    std::shared_ptr<const NodeOutbound> node; // Node only
};

struct RoutingRule {
    std::vector<std::string> domains;   // "do": domain:, full:, keyword: entries
    std::vector<std::string> addresses; // "ip": addresses, ranges, geoip: entries
    std::size_t outbound = 0;           // index into CoreConfig::outbounds
};

struct SessionTimeouts {
    std::chrono::seconds handshake{4};
    std::chrono::seconds idle{300};
};

struct CoreConfig {
    std::vector<InboundSpec> inbounds;
    std::vector<OutboundSpec> outbounds; // never empty; the first is the default route
    std::vector<RoutingRule> rules;
    SessionTimeouts timeouts;
};

class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the compact configuration document the client compiles. Throws
// ConfigError naming the first thing it cannot use.
CoreConfig parseCoreConfig(const std::string &text);

} // namespace vexcore
