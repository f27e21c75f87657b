// The line about the router on the Chat page, for each outcome.
#include "chat/port_map_label.h"

#include <gtest/gtest.h>

namespace vask {
namespace {

// Starts a mapping in the held state with internal port 12480 and lifetime 7200. external_port
// defaults to the same 12480, so the expected "open" line carries the "(not the chat port)" note
// only when a case passes another port, such as 40001.
PortMapping held(const std::string& address, int external_port = 12480) {
    PortMapping m;
    m.state = PortMapping::State::held;
    m.internal_port = 12480;
    m.external_port = external_port;
    m.external_address = address;
    m.lifetime = 7200;
    return m;
}

// Each row pairs a mapping and a STUN public address with the exact line expected. The "nothing
// asked" and "asking" rows expect an empty line. Where STUN's address differs from the router's,
// the line shows STUN's address and names the router's in parentheses.
TEST(PortMapLabel, SaysWhatTheRouterDid) {
    PortMapping refused;
    refused.state = PortMapping::State::refused;
    refused.reason = "PCP NOT_AUTHORIZED";
    PortMapping no_answer;
    no_answer.state = PortMapping::State::no_answer;
    PortMapping asking;
    asking.state = PortMapping::State::asking;
    PortMapping permanent = held("1.2.3.4");
    permanent.permanent = true;

    struct Case {
        const char* what;
        PortMapping mapping;
        const char* public_address;
        const char* line;
    } cases[] = {
        {"nothing asked", PortMapping(), "", ""},
        {"asking", asking, "", ""},
        {"open", held("1.2.3.4"), "", "Router: open at 1.2.3.4:12480"},
        {"another port", held("1.2.3.4", 40001), "", "Router: open at 1.2.3.4:40001 (not the chat port)"},
        {"no answer", no_answer, "", "Router: no answer"},
        {"refused", refused, "", "Router: refused (PCP NOT_AUTHORIZED)"},
        {"permanent", permanent, "", "Router: open at 1.2.3.4:12480 (permanent: removed at Exit)"},
        {"a private outside address", held("100.64.3.4"), "",
         "Router: open at 100.64.3.4:12480 (router outside address not public)"},
        {"STUN agrees", held("1.2.3.4"), "1.2.3.4", "Router: open at 1.2.3.4:12480"},
        {"STUN disagrees", held("100.64.3.4"), "1.2.3.4",
         "Router: open at 1.2.3.4:12480 (router outside address 100.64.3.4)"},
        {"the router did not say", held(""), "", "Router: open at ?:12480"},
    };
    // One assertion serves every row, so SCOPED_TRACE puts the row's name on any failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(port_map_label(c.mapping, c.public_address), c.line);
    }
}

TEST(PortMapLabel, PublicAddressesAreThoseTheInternetReaches) {
    for (const char* address : {"1.2.3.4", "9.255.255.255", "11.0.0.0", "100.63.255.255", "100.128.0.0",
                                "172.15.255.255", "172.32.0.0", "192.167.255.255", "223.255.255.254"})
        EXPECT_TRUE(is_public_ipv4(address)) << address;
    for (const char* address : {"0.1.2.3", "10.0.0.1", "100.64.0.1", "100.127.255.255", "127.0.0.1",
                                "169.254.1.1", "172.16.0.1", "172.31.255.255", "192.0.0.9", "192.0.2.1",
                                "192.168.1.1", "198.18.0.1", "198.51.100.7", "203.0.113.1", "224.0.0.1",
                                "255.255.255.255", "not an address", ""})
        EXPECT_FALSE(is_public_ipv4(address)) << address;
}

}  // namespace
}  // namespace vask
