#pragma once
// The STUN Binding request and the reading of its answer (RFC 8489), as pure
// functions over bytes: no socket, no clock.
//
// The request carries no attribute, which every server answers: RFC 8489
// and RFC 5389 servers, and the older RFC 3489 ones, which echo the magic
// cookie as part of their longer transaction id.
//
// An answer is read thus:
//   - a datagram that is not a well-formed Binding response to our
//     transaction id is ignored: too short, not a STUN message, another
//     magic cookie, another transaction id, a method or class other than a
//     Binding success or error response, a length that is not a multiple of 4
//     or does not match the datagram, an attribute running past the end, an
//     address attribute of the wrong size;
//   - a success response gives the address of XOR-MAPPED-ADDRESS, else of
//     MAPPED-ADDRESS (IPv4 only: we ask over IPv4);
//   - an error response gives its ERROR-CODE's number and reason;
//   - an attribute from 0x8000 up that we do not know is skipped; one below
//     0x8000 that we do not know fails the answer, as the RFC requires.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vask::net {

inline constexpr std::uint32_t kStunMagicCookie = 0x2112A442;
inline constexpr int kStunDefaultPort = 3478;
inline constexpr std::size_t kStunHeaderSize = 20;

using StunTransactionId = std::array<std::uint8_t, 12>;

// The 20-byte Binding request with this transaction id.
std::string make_stun_binding_request(const StunTransactionId& id);

struct StunAnswer {
    enum class Verdict {
        ignore,              // not an answer to us, or malformed: the wait goes on
        address,             // `address` and `port`: where the server saw us
        error_response,      // `error_code` and `reason`
        unknown_attribute,   // `attribute`: comprehension-required, unknown to us
        no_ipv4_address,     // a success response without an IPv4 mapped address
    };
    Verdict verdict = Verdict::ignore;
    std::uint32_t address = 0;  // network byte order
    int port = 0;
    int error_code = 0;         // 300 to 699
    std::string reason;         // printable ASCII only, at most kStunMaxReason characters
    std::uint16_t attribute = 0;
};

inline constexpr std::size_t kStunMaxReason = 128;

StunAnswer read_stun_answer(std::string_view datagram, const StunTransactionId& id);

// What a failed answer means, for the user: "STUN error 420 Unknown
// Attribute", "STUN answer with an unknown attribute 0x0030", ...; "" for an
// address or an ignored datagram.
std::string stun_failure_text(const StunAnswer& answer);

}  // namespace vask::net
