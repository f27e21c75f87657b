#pragma once
// Where an IPv4 address can be reached from: the whole Internet, or only a
// network of its own (a home network, a carrier's shared space, a link).
#include <string>

namespace vask::net {

enum class AddressScope {
    public_address,  // any other unicast address
    private_network, // 10/8, 172.16/12, 192.168/16
    shared,          // 100.64/10, carrier-grade NAT
    link_local,      // 169.254/16
    loopback,        // 127/8
    reserved,        // 0/8, documentation and benchmark ranges, multicast, 240/4, ...
    invalid,         // not a dotted IPv4 address
};

AddressScope ipv4_scope(const std::string& dotted);

// Private, shared or link-local: an address that a friend outside the
// user's own network cannot reach.
bool is_private_scope(AddressScope scope);

}  // namespace vask::net
