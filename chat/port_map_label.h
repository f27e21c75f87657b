#pragma once
// The line the Chat page shows about the port opened on the router
// (chatlblPortMap).
#include <string>

#include "chat/port_mapper.h"

namespace vask {

// "" while nothing is asked for or the first answer is awaited; else
// "Router: open at ADDRESS:PORT" with what is worth knowing about it,
// "Router: no answer" or "Router: refused (REASON)". public_address is the
// address a STUN server saw ("" when unknown): when it differs from the
// router's outside address it is the one shown, the router's in brackets.
std::string port_map_label(const PortMapping& mapping, const std::string& public_address);

// Whether a dotted IPv4 address can be reached from the internet at large:
// not private, shared (carrier-grade NAT), loopback, link-local,
// documentation, benchmarking, multicast or otherwise reserved.
bool is_public_ipv4(const std::string& dotted);

}  // namespace vask
