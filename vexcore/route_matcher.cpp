/*
 * Picks the outbound for a request by walking rules that the constructor compiles once from the
 * configuration. Each rule's text entries become domain patterns and address ranges, so route has
 * only comparisons left to do. A host that parses as an address is tested against ranges, any
 * other host against domain patterns, and the first rule that hits decides. route changes nothing
 * and returns a reference into the matcher's own list of outbounds, so the result must not outlive
 * the matcher.
 */
#include "route_matcher.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vexcore {
namespace {

// The ranges that "geoip:private" stands for.
constexpr std::array kPrivateRanges = {
    "10.0.0.0/8",     "172.16.0.0/12", "192.168.0.0/16", "127.0.0.0/8", "169.254.0.0/16",
    "100.64.0.0/10",  "0.0.0.0/8",     "::1/128",        "fc00::/7",    "fe80::/10",
};

std::string lowered(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char holding a non-ASCII byte may have.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool startsWith(const std::string &text, const std::string &prefix)
{
    // compare clamps the count to the text's length, so a text shorter than the prefix compares
    // unequal and needs no length check of its own.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The error_code overload does not throw on bad text: a domain name is an ordinary input here, and
// the empty result is how route tells names from addresses.
std::optional<asio::ip::address> parseAddress(const std::string &text)
{
    std::error_code error;
    const auto address = asio::ip::make_address(text, error);
    if (error)
        return std::nullopt;
    return address;
}

} // namespace

bool addressInRange(const asio::ip::address &address, const asio::ip::address &network, unsigned prefix)
{
    if (address.is_v4() != network.is_v4())
        return false;
    if (address.is_v4()) {
        // Prefix 0 is answered before the mask is built, since shifting a 32-bit value by 32 is
        // undefined.
        if (prefix == 0)
            return true;
        const std::uint32_t mask = prefix >= 32 ? 0xFFFFFFFFu : ~((1u << (32 - prefix)) - 1u);
        return (address.to_v4().to_uint() & mask) == (network.to_v4().to_uint() & mask);
    }
    const auto a = address.to_v6().to_bytes();
    const auto n = network.to_v6().to_bytes();
    unsigned remaining = std::min(prefix, 128u);
    // Whole bytes are compared until fewer than 8 bits remain, and then only the top bits of the
    // next one. For fe80::/10 that is 8 bits of the first byte and 2 of the second; prefix 0 skips
    // the loop and matches.
    for (std::size_t i = 0; i < a.size() && remaining > 0; ++i) {
        const unsigned bits = std::min(remaining, 8u);
        // The cast drops what is shifted out of the low byte: with 2 bits, 0xFF << 6 is 0x3FC0 and
        // the mask becomes 0xC0.
        const auto mask = static_cast<unsigned char>(0xFFu << (8 - bits));
        if ((a[i] & mask) != (n[i] & mask))
            return false;
        remaining -= bits;
    }
    return true;
}

RouteMatcher::RouteMatcher(const CoreConfig &config)
    : m_outbounds(config.outbounds)
{
    for (const RoutingRule &rule : config.rules) {
        CompiledRule compiled;
        // An index into m_outbounds that route uses unchecked, so the configuration must already
        // have it in range.
        compiled.outbound = rule.outbound;
        for (const std::string &entry : rule.domains) {
            if (startsWith(entry, "full:"))
                compiled.domains.push_back({DomainMatch::Full, lowered(entry.substr(5))});
            else if (startsWith(entry, "keyword:"))
                compiled.domains.push_back({DomainMatch::Keyword, lowered(entry.substr(8))});
            else if (startsWith(entry, "domain:"))
                compiled.domains.push_back({DomainMatch::Suffix, lowered(entry.substr(7))});
            else if (!entry.empty() && entry.find(':') == std::string::npos)
                compiled.domains.push_back({DomainMatch::Suffix, lowered(entry)});
            // Other kinds (site lists this core does not carry) match nothing.
        }
        for (const std::string &entry : rule.addresses)
            compileAddressEntry(entry, compiled);
        // A rule none of whose entries could be compiled is kept too; with both lists empty it
        // never hits.
        m_rules.push_back(std::move(compiled));
    }
}

void RouteMatcher::compileAddressEntry(const std::string &entry, CompiledRule &rule)
{
    if (entry == "geoip:private") {
        // Each listed range goes through this same function as ordinary text; none of them is the
        // name itself, so the recursion is one level deep.
        for (const char *range : kPrivateRanges)
            compileAddressEntry(range, rule);
        return;
    }
    const auto slash = entry.find('/');
    // Without a slash, find returns npos and substr takes the whole entry, which then keeps the
    // full width as its prefix and matches one address.
    const auto address = parseAddress(entry.substr(0, slash));
    if (!address)
        return; // country lists and anything unreadable match nothing here
    const unsigned width = address->is_v4() ? 32 : 128;
    unsigned prefix = width;
    if (slash != std::string::npos) {
        const std::string digits = entry.substr(slash + 1);
        // Three digits at most keep stoul from overflowing, and digits alone keep it from throwing
        // or taking a sign. "/999" passes here and is dropped by the width check below.
        if (digits.empty() || digits.size() > 3
            || !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
            return;
        prefix = static_cast<unsigned>(std::stoul(digits));
        if (prefix > width)
            return;
    }
    rule.ranges.push_back({*address, prefix});
}

bool RouteMatcher::matchesDomain(const CompiledRule &rule, const std::string &host)
{
    for (const DomainPattern &pattern : rule.domains) {
        switch (pattern.match) {
        case DomainMatch::Full:
            if (host == pattern.text)
                return true;
            break;
        case DomainMatch::Keyword:
            if (host.find(pattern.text) != std::string::npos)
                return true;
            break;
        case DomainMatch::Suffix:
            // The suffix matches the domain itself or a name ending in a dot and the domain:
            // example.com takes example.com and a.example.com but not badexample.com. The size
            // check comes first so that the subtractions cannot wrap.
            if (host == pattern.text
                || (host.size() > pattern.text.size()
                    && host.compare(host.size() - pattern.text.size(), pattern.text.size(), pattern.text) == 0
                    && host[host.size() - pattern.text.size() - 1] == '.'))
                return true;
            break;
        }
    }
    return false;
}

bool RouteMatcher::matchesAddress(const CompiledRule &rule, const asio::ip::address &address)
{
    return std::any_of(rule.ranges.begin(), rule.ranges.end(), [&](const AddressRange &range) {
        return addressInRange(address, range.network, range.prefix);
    });
}

const OutboundSpec &RouteMatcher::route(const std::string &host) const
{
    auto address = parseAddress(host);
    if (address && address->is_v6() && address->to_v6().is_v4_mapped())
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address->to_v6());
    const std::string name = lowered(host);
    for (const CompiledRule &rule : m_rules) {
        // Names are not resolved here, so a range never catches a domain that merely points into
        // it.
        const bool hit = address ? matchesAddress(rule, *address) : matchesDomain(rule, name);
        if (hit)
            return m_outbounds[rule.outbound];
    }
    // Needs at least one outbound in the configuration, as front on an empty vector is undefined.
    return m_outbounds.front();
}

} // namespace vexcore
