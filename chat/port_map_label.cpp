/*
 * Classifies a dotted IPv4 address as public or not by matching it against a table of non-public
 * prefixes, and builds the router line of the Chat page from a PortMapping. The line shows only
 * states that carry an answer. For a held mapping it prefers the address a STUN server saw over
 * the router's own, and it adds bracketed notes when the two disagree or the router's address is
 * not public.
 */
#include "chat/port_map_label.h"

#include <arpa/inet.h>

#include <cstdint>

#include "net/resolve.h"

namespace vask {

// An unparsable text counts as not public. Each table entry is a prefix base and its length in
// bits.
bool is_public_ipv4(const std::string& dotted) {
    std::uint32_t network = 0;
    if (!net::parse_dotted(dotted, network)) return false;
    const std::uint32_t a = ntohl(network);
    struct Range {
        std::uint32_t base;
        int bits;
    };
    static constexpr Range kNotPublic[] = {
        {0x00000000, 8},   // "this" network
        {0x0A000000, 8},   // private
        {0x64400000, 10},  // shared, carrier-grade NAT
        {0x7F000000, 8},   // loopback
        {0xA9FE0000, 16},  // link-local
        {0xAC100000, 12},  // private
        {0xC0000000, 24},  // protocol assignments
        {0xC0000200, 24},  // documentation
        {0xC0586300, 24},  // 6to4 relay anycast (deprecated)
        {0xC0A80000, 16},  // private
        {0xC6120000, 15},  // benchmarking
        {0xC6336400, 24},  // documentation
        {0xCB007100, 24},  // documentation
        {0xE0000000, 4},   // multicast
        {0xF0000000, 4},   // reserved, broadcast
    };
    for (const Range& r : kNotPublic)
        if ((a >> (32 - r.bits)) == (r.base >> (32 - r.bits))) return false;
    return true;
}

std::string port_map_label(const PortMapping& m, const std::string& public_address) {
    switch (m.state) {
        case PortMapping::State::off:
        case PortMapping::State::asking:
            return "";
        case PortMapping::State::no_answer:
            return "Router: no answer";
        case PortMapping::State::refused:
            return "Router: refused (" + m.reason + ")";
        case PortMapping::State::held:
            break;
    }
    const std::string& router = m.external_address;
    // A disagreement needs both addresses known. If either is empty, the router's address is shown
    // alone, or "?" when neither is known.
    const bool disagree = !public_address.empty() && !router.empty() && public_address != router;
    const std::string& shown = public_address.empty() ? router : public_address;
    std::string line = "Router: open at " + (shown.empty() ? std::string("?") : shown) + ":" +
                       std::to_string(m.external_port);
    if (m.external_port != m.internal_port) line += " (not the chat port)";
    if (m.permanent) line += " (permanent: removed at Exit)";
    // The not-public note is checked only when the two addresses agree or STUN's address is
    // unknown. When they disagree, the router's address is already named in the disagreement note.
    if (disagree)
        line += " (router outside address " + router + ")";
    else if (!router.empty() && !is_public_ipv4(router))
        line += " (router outside address not public)";
    return line;
}

}  // namespace vask
