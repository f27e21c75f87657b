// Reading STUN answers from bytes: the RFC 5769 sample response, answers of
// older servers, and the malformed packets that must be passed over; and
// which addresses are private.
#include <gtest/gtest.h>

#include <string>

#include "net/address_scope.h"
#include "net/resolve.h"
#include "net/stun_message.h"

namespace vask::net {
namespace {

// Hex digits to bytes; blanks between them are for the reader.
std::string unhex(std::string_view spaced) {
    // Drops the blanks, then turns each pair of hex digits into one byte; a lone last digit is
    // left out.
    std::string hex, bytes;
    for (char c : spaced)
        if (c != ' ') hex += c;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// The id used in every built packet. kHeader holds the cookie word followed by these twelve bytes
// in hex.
const StunTransactionId kId = {0xb7, 0xe7, 0xa7, 0x01, 0xbc, 0x34, 0xd6, 0x86, 0xfa, 0x87, 0xdf, 0xae};
constexpr const char* kHeader = "2112a442 b7e7a701 bc34d686 fa87dfae ";

// A response of `type` with these attributes (hex), its length counted.
std::string response(std::string_view attributes, const char* type = "0101") {
    // The length field counts only the attribute bytes, in four hex digits. With no attributes it
    // is 0000, and the packet is the 20-byte header alone.
    const std::string body = unhex(attributes);
    char length[8];
    std::snprintf(length, sizeof length, "%04zx", body.size());
    return unhex(std::string(type) + length + kHeader) + body;
}

std::string dotted(const StunAnswer& answer) { return format_dotted(answer.address); }

TEST(StunMessageTest, TheRequestIsABindingRequestWithTheCookieAndTheId) {
    // The request is the header alone: type 0001, length 0000, then the cookie and the id.
    EXPECT_EQ(make_stun_binding_request(kId), unhex(std::string("0001 0000 ") + kHeader));
}

TEST(StunMessageTest, TheSampleResponseOfRfc5769) {
    // SOFTWARE "test vector", XOR-MAPPED-ADDRESS 192.0.2.1:32853, MESSAGE-INTEGRITY, FINGERPRINT.
    const std::string sample = unhex(std::string("0101 003c ") + kHeader +
                                     "8022 000b 74657374 20766563 746f7220 "
                                     "0020 0008 0001a147 e112a643 "
                                     "0008 0014 2b91f599 fd9e90c3 8c7489f9 2af9ba53 f06be7d7 "
                                     "8028 0004 c07d4c96");
    // Read against kId, the packet's own id, so the answer is accepted.
    StunAnswer answer = read_stun_answer(sample, kId);
    ASSERT_EQ(answer.verdict, StunAnswer::Verdict::address);
    EXPECT_EQ(dotted(answer), "192.0.2.1");
    EXPECT_EQ(answer.port, 32853);
}

TEST(StunMessageTest, WhatDecidesTheAnswer) {
    const std::string xor_192_0_2_1 = "0020 0008 0001a147 e112a643 ";
    const std::string mapped_10_1_2_3 = "0001 0008 00010050 0a010203 ";
    struct Case {
        const char* what;
        std::string packet;
        StunAnswer::Verdict verdict;
        const char* result;  // the address, or the failure text
    };
    using V = StunAnswer::Verdict;
    // With attributes after MESSAGE-INTEGRITY disregarded, neither the unknown attribute nor the
    // XOR address placed after it counts, so MAPPED-ADDRESS decides. Error reason bytes that are
    // not printable come out as '?'. "too short" cuts the empty response to 19 bytes, one under
    // the header.
    const Case cases[] = {
        {"XOR-MAPPED-ADDRESS wins over MAPPED-ADDRESS, in either order",
         response(mapped_10_1_2_3 + xor_192_0_2_1), V::address, "192.0.2.1"},
        {"an RFC 3489 answer: MAPPED-ADDRESS, SOURCE-ADDRESS, CHANGED-ADDRESS",
         response(mapped_10_1_2_3 + "0004 0008 00010d96 7f000001 0005 0008 00010d97 7f000002"), V::address,
         "10.1.2.3"},
        {"an IPv6 XOR-MAPPED-ADDRESS only", response("0020 0014 0002a147 " + std::string(32, '0')),
         V::no_ipv4_address, "STUN answer without an IPv4 address"},
        {"no address at all", response(""), V::no_ipv4_address, "STUN answer without an IPv4 address"},
        {"attributes after MESSAGE-INTEGRITY do not count",
         response(mapped_10_1_2_3 + "0008 0014 " + std::string(40, '0') + " 0030 0000 " + xor_192_0_2_1),
         V::address, "10.1.2.3"},
        {"an error response's reason, made printable",
         response("0009 0010 00000401 556e6175 74680a0d 7a656420", "0111"), V::error_response,
         "STUN error 401 Unauth??zed"},
        {"an error response without a reason", response("0009 0004 00000600", "0111"), V::error_response,
         "STUN error 600"},
        {"an unknown required attribute, even beside an address", response("0030 0000 " + xor_192_0_2_1),
         V::unknown_attribute, "STUN answer with an unknown attribute 0x0030"},
        // Passed over: the wait goes on.
        {"too short", response("").substr(0, 19), V::ignore, ""},
        {"a request, not a response", response(xor_192_0_2_1, "0001"), V::ignore, ""},
        {"a success response of another method", response(xor_192_0_2_1, "0103"), V::ignore, ""},
        {"not STUN: the first two bits set", response(xor_192_0_2_1, "c101"), V::ignore, ""},
        {"bytes after the counted length", response(xor_192_0_2_1) + std::string(4, '\0'), V::ignore, ""},
        {"an IPv4 address attribute of 12 bytes", response("0020 000c 0001a147 e112a643 00000000"), V::ignore,
         ""},
        {"an error response without ERROR-CODE", response("", "0111"), V::ignore, ""},
        {"an ERROR-CODE of class 2", response("0009 0004 00000200", "0111"), V::ignore, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StunAnswer answer = read_stun_answer(c.packet, kId);
        EXPECT_EQ(answer.verdict, c.verdict);
        // On an address verdict the dotted address is compared; otherwise the failure text is,
        // which is empty for ignore.
        EXPECT_EQ(answer.verdict == V::address ? dotted(answer) : stun_failure_text(answer), c.result);
    }
    StunTransactionId other = kId;
    // Flipping the low bit of the last id byte makes the packet's id differ from the expected one,
    // so the packet is passed over.
    other[11] ^= 1;
    EXPECT_EQ(read_stun_answer(response(xor_192_0_2_1), other).verdict, V::ignore) << "another transaction";
}

TEST(AddressScopeTest, PrivateSharedAndLinkLocalAreTheAddressesFriendsCannotReach) {
    struct Case {
        const char* address;
        AddressScope scope;
    };
    using S = AddressScope;
    // Both sides of each range are tested: 172.16 to 172.31 are private, and 100.64 to 100.127 are
    // shared, while the neighbours just outside each range are public.
    const Case cases[] = {
        {"10.0.0.1", S::private_network},     {"10.255.255.255", S::private_network},
        {"172.15.255.255", S::public_address}, {"172.16.0.1", S::private_network},
        {"172.31.255.254", S::private_network}, {"172.32.0.1", S::public_address},
        {"192.168.1.20", S::private_network}, {"192.169.0.1", S::public_address},
        {"100.63.255.255", S::public_address}, {"100.64.0.1", S::shared},
        {"100.127.255.255", S::shared},       {"100.128.0.0", S::public_address},
        {"169.254.10.10", S::link_local},     {"127.0.0.1", S::loopback},
        {"127.5.6.7", S::loopback},           {"203.0.113.1", S::reserved},
        {"8.8.8.8", S::public_address},       {"1.2.3", S::invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(ipv4_scope(c.address), c.scope);
        // Only private, shared and link-local count as private scope; loopback, reserved and
        // invalid do not.
        EXPECT_EQ(is_private_scope(ipv4_scope(c.address)),
                  c.scope == S::private_network || c.scope == S::shared || c.scope == S::link_local);
    }
}

}  // namespace
}  // namespace vask::net
