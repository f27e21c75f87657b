#pragma once
// The IPv4 default gateway, from the kernel's routing table: the router a
// home machine asks to open a port (PCP and NAT-PMP talk to it directly).
#include <cstdint>
#include <string_view>

namespace vask::net {

// The gateway of the best default route in the text of /proc/net/route: a
// route that is up, goes through a gateway and covers every address, the
// lowest metric winning (the first of equals). Network byte order; 0 when
// the table has no such route or cannot be read.
std::uint32_t default_gateway_in_route_table(std::string_view table);

// The same, read from this process's /proc/net/route (its own network
// namespace); 0 when there is none.
std::uint32_t default_gateway();

}  // namespace vask::net
