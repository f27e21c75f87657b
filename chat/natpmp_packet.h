#pragma once
// The bytes of NAT-PMP (RFC 6886): the external-address request, the TCP
// mapping request and their answers. Pure functions over bytes: no socket,
// no clock. Addresses are IPv4 in network byte order.
#include <cstdint>
#include <string>
#include <string_view>

namespace vask {

inline constexpr std::uint8_t kNatPmpOpAddress = 0;
inline constexpr std::uint8_t kNatPmpOpMapTcp = 2;

enum NatPmpResult : int {
    kNatPmpSuccess = 0,
    kNatPmpUnsuppVersion = 1,
    kNatPmpUnsuppOpcode = 5,
};

// Two bytes: version 0, opcode 0.
std::string make_natpmp_address_request();
// Twelve bytes: lifetime 0 with external port 0 deletes the mapping.
std::string make_natpmp_map_request(std::uint16_t internal_port, std::uint16_t suggested_external_port,
                                    std::uint32_t lifetime);

struct NatPmpAnswer {
    enum class Verdict {
        ignore,       // not an answer to the request: another version or opcode, too short
        unsupported,  // the server does not speak this version or opcode: try the next protocol
        refused,      // another error result: `result`, `reason`
        answered,     // success: the fields of its kind below
    };
    Verdict verdict = Verdict::ignore;
    int result = 0;
    std::string reason;
    std::uint32_t epoch = 0;
    std::uint32_t external_address = 0;  // the address answer
    std::uint16_t internal_port = 0;     // the mapping answer
    std::uint16_t external_port = 0;
    std::uint32_t lifetime = 0;
};

// The verdict on a datagram for the external-address request (opcode 128
// answers it, twelve bytes on success, eight on an error).
NatPmpAnswer read_natpmp_address_answer(std::string_view datagram);
// For a mapping request of internal_port (opcode 130, sixteen bytes; an
// answer about another internal port is not ours).
NatPmpAnswer read_natpmp_map_answer(std::string_view datagram, std::uint16_t internal_port);

// The words for a NAT-PMP result code ("not authorized", ...), or its number.
std::string natpmp_result_name(int result);

}  // namespace vask
