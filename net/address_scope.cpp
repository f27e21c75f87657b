/*
 * Sorts a dotted IPv4 text into an AddressScope. parse_dotted yields network byte order, and ntohl
 * turns it into host order for the prefix tests. Loopback is tested first and public is what
 * remains. is_private_scope then groups three of those classes.
 */
#include "net/address_scope.h"

#include <arpa/inet.h>

#include <cstdint>

#include "net/resolve.h"

namespace vask::net {

namespace {

// Whether address lies in prefix/bits (all in host byte order).
bool in(std::uint32_t address, std::uint32_t prefix, int bits) {
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t(0) << (32 - bits);
    return (address & mask) == (prefix & mask);
}

constexpr std::uint32_t ip(int a, int b, int c, int d) {
    return std::uint32_t(a) << 24 | std::uint32_t(b) << 16 | std::uint32_t(c) << 8 | std::uint32_t(d);
}

}  // namespace

AddressScope ipv4_scope(const std::string& dotted) {
    std::uint32_t network_order = 0;
    if (!parse_dotted(dotted, network_order)) return AddressScope::invalid;
    const std::uint32_t a = ntohl(network_order);
    if (in(a, ip(127, 0, 0, 0), 8)) return AddressScope::loopback;
    if (in(a, ip(10, 0, 0, 0), 8) || in(a, ip(172, 16, 0, 0), 12) || in(a, ip(192, 168, 0, 0), 16))
        return AddressScope::private_network;
    if (in(a, ip(100, 64, 0, 0), 10)) return AddressScope::shared;
    if (in(a, ip(169, 254, 0, 0), 16)) return AddressScope::link_local;
    if (in(a, ip(0, 0, 0, 0), 8) || in(a, ip(192, 0, 0, 0), 24) || in(a, ip(192, 0, 2, 0), 24) ||
        in(a, ip(198, 18, 0, 0), 15) || in(a, ip(198, 51, 100, 0), 24) || in(a, ip(203, 0, 113, 0), 24) ||
        in(a, ip(224, 0, 0, 0), 4) || in(a, ip(240, 0, 0, 0), 4))
        return AddressScope::reserved;
    return AddressScope::public_address;
}

bool is_private_scope(AddressScope scope) {
    return scope == AddressScope::private_network || scope == AddressScope::shared ||
           scope == AddressScope::link_local;
}

}  // namespace vask::net
