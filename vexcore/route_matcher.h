#pragma once

#include "core_config.h"

#include <asio/ip/address.hpp>

#include <optional>
#include <string>
#include <vector>

namespace vexcore {

// Decides which outbound carries a request, by the document's rules in order;
// a request no rule matches goes to the first outbound.
class RouteMatcher {
public:
    explicit RouteMatcher(const CoreConfig &config);

    // host: a domain name or an address literal (IPv6 without brackets).
    const OutboundSpec &route(const std::string &host) const;

private:
    enum class DomainMatch { Suffix, Full, Keyword };
    struct DomainPattern {
        DomainMatch match;
        std::string text; // lower case
    };
    struct AddressRange {
        asio::ip::address network;
        unsigned prefix = 0;
    };
    struct CompiledRule {
        std::vector<DomainPattern> domains;
        std::vector<AddressRange> ranges;
        std::size_t outbound = 0;
    };

    static bool matchesDomain(const CompiledRule &rule, const std::string &host);
    static bool matchesAddress(const CompiledRule &rule, const asio::ip::address &address);
    static void compileAddressEntry(const std::string &entry, CompiledRule &rule);

    std::vector<OutboundSpec> m_outbounds;
    std::vector<CompiledRule> m_rules;
};

// Whether address lies in range network/prefix (both of one family).
bool addressInRange(const asio::ip::address &address, const asio::ip::address &network, unsigned prefix);

} // namespace vexcore
